// The chosen disks looked at again after Ja and at each one's first write,
// on image files that are replaced or held open in between.
#include "programs/linux/chosen_disks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linux/disks/disk_test_files.h"

namespace {

// Another file put in the place of the one at `path`.
void replace(const ScratchFolder& folder, const std::string& path) {
    const std::string other = folder.image("other.img", 8 * 512);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
}

std::vector<std::string> pathsOf(const std::vector<RefusedDisk>& refused) {
    std::vector<std::string> paths;
    for (const RefusedDisk& disk : refused) {
        paths.push_back(disk.path);
    }
    return paths;
}

// A disk that fails the check after Ja keeps the run from starting, one that
// fails it at its first write is left out of the run: each is told where it
// failed, and storage replaced at its path is told from storage in use.
TEST(ChosenDisks, TellsTheCheckAfterJaFromTheOneAtTheFirstWrite) {
    ScratchFolder folder;
    std::vector<DiskRequest> requests;
    for (const char* name : {"kept.img", "start.img", "run.img", "held.img"}) {
        DiskRequest request;
        request.path = folder.image(name, 8 * 512);
        requests.push_back(request);
    }
    const OpenedDisks opened = openDisks(requests);
    ASSERT_EQ(opened.disks.size(), 4u);
    ChosenDisks chosen(opened);

    replace(folder, requests[1].path);
    EXPECT_EQ(chosen.vetoOf(0), DiskVeto::none);
    EXPECT_EQ(chosen.vetoOf(1), DiskVeto::replaced);
    EXPECT_EQ(chosen.vetoOf(2), DiskVeto::none);
    EXPECT_EQ(chosen.vetoOf(3), DiskVeto::none);
    EXPECT_EQ(pathsOf(chosen.refusedAtStart()), std::vector<std::string>{requests[1].path});
    EXPECT_TRUE(chosen.refusedInRun().empty());

    replace(folder, requests[2].path);
    const int holder = open(requests[3].path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(chosen.vetoOf(0), DiskVeto::none);
    EXPECT_EQ(chosen.vetoOf(2), DiskVeto::replaced);
    EXPECT_EQ(chosen.vetoOf(3), DiskVeto::inUse);
    close(holder);
    // No disk was offered at that place.
    EXPECT_EQ(chosen.vetoOf(4), DiskVeto::inUse);

    EXPECT_EQ(pathsOf(chosen.refusedAtStart()), std::vector<std::string>{requests[1].path});
    ASSERT_EQ(pathsOf(chosen.refusedInRun()),
              (std::vector<std::string>{requests[2].path, requests[3].path}));
    EXPECT_EQ(chosen.refusedInRun()[0].reason.kind, RefusalKind::replacedSinceOffered);
    EXPECT_EQ(chosen.refusedInRun()[1].reason.kind, RefusalKind::openInProcess);
}

}  // namespace
