/*
 * Checks how one disk argument becomes a DiskRequest, or an error text when it is refused. A table
 * of good arguments is parsed row by row and the request's fields are compared with the row; a
 * table of bad ones must give no request and a message that quotes the argument. Between them, two
 * tests turn a parsed request back into text, as the disk's name and as the name of its BIOS mode.
 * The tests share no state, and each parse that must succeed is asserted before its result is
 * read.
 */
#include <gtest/gtest.h>

#include "platform/linux/disks/disk_argument.h"

// Found by argument lookup, so it lives beside SectorRange.
static bool operator==(const SectorRange& a, const SectorRange& b) {
    // Both ends belong to the range: fail-write=5 is expected as {5, 5} below. The comparison of
    // whole vectors calls this for each pair of elements, so the order in which the options were
    // given counts too.
    return a.first == b.first && a.last == b.last;
}

namespace {

// The rows of the table fill this by position, so a new field belongs at the end with a default
// value; put elsewhere, it would shift the values of the rows that exist.
struct GoodArgument {
    std::string argument;
    std::string path;
    uint16_t sectorSize;
    // Tells a default from a choice: "disk.img" and "a.img,sector=512" both end with 512, but only
    // the second has this set.
    bool sectorSizeGiven;
    BiosMode mode;
    std::vector<SectorRange> failWrite;
    std::vector<SectorRange> failRead;
    std::vector<SectorRange> corrupt;
    bool failFlush = false;
    // The first number is the part hidden by HPA, the second the part hidden by DCO. hidden=100
    // alone gives {100, 0}, so HPA is what an argument without hidden-by= gets;
    // hidden-by=dco,hidden=7 gives {0, 7}, whichever of the two options comes first.
    HiddenSectors hidden = {};
    bool unshared = false;
};

TEST(DiskArgument, ParsesPathAndOptions) {
    const std::vector<GoodArgument> cases = {
        {"disk.img", "disk.img", 512, false, BiosMode::extended, {}, {}, {}},
        {"/dev/sdb,bios=chs", "/dev/sdb", 512, false, BiosMode::chsOnly, {}, {}, {}},
        {"a.img,bios=noparams",
         "a.img",
         512,
         false,
         BiosMode::extendedWithoutParameters,
         {},
         {},
         {}},
        {"a.img,sector=4096,bios=edd", "a.img", 4096, true, BiosMode::extended, {}, {}, {}},
        {"a.img,bios=edd,sector=16384", "a.img", 16384, true, BiosMode::extended, {}, {}, {}},
        {"a.img,sector=512", "a.img", 512, true, BiosMode::extended, {}, {}, {}},
        {"a.img,fail-write=10-20,fail-write=5,fail-read=0-0,corrupt=7-9",
         "a.img",
         512,
         false,
         BiosMode::extended,
         {{10, 20}, {5, 5}},
         {{0, 0}},
         {{7, 9}}},
        {"a.img,corrupt=0-9223372036854775807",
         "a.img",
         512,
         false,
         BiosMode::extended,
         {},
         {},
         {{0, INT64_MAX}}},
        {"my disk.img", "my disk.img", 512, false, BiosMode::extended, {}, {}, {}},
        {"a.img,fail-flush,bios=chs", "a.img", 512, false, BiosMode::chsOnly, {}, {}, {}, true},
        {"a.img,hidden=100", "a.img", 512, false, BiosMode::extended, {}, {}, {}, false, {100, 0}},
        {"a.img,hidden-by=dco,hidden=7",
         "a.img",
         512,
         false,
         BiosMode::extended,
         {},
         {},
         {},
         false,
         {0, 7}},
        {"a.img,hidden=281474976710656,hidden-by=hpa",
         "a.img",
         512,
         false,
         BiosMode::extended,
         {},
         {},
         {},
         false,
         {maxHiddenSectors, 0}},
        {"mnt/a.img,unshared,sector=4096",
         "mnt/a.img",
         4096,
         true,
         BiosMode::extended,
         {},
         {},
         {},
         false,
         {},
         true},
    };
    for (const GoodArgument& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string error;
        const std::optional<DiskRequest> request = parseDiskArgument(c.argument, error);
        // Ends the test at the first row that does not parse, because the lines below dereference
        // the request.
        ASSERT_TRUE(request.has_value()) << error;
        EXPECT_EQ(request->path, c.path);
        EXPECT_EQ(request->sectorSize, c.sectorSize);
        EXPECT_EQ(request->sectorSizeGiven, c.sectorSizeGiven);
        EXPECT_EQ(request->mode, c.mode);
        // A repeated fault option adds a range and does not replace the last one:
        // fail-write=10-20,fail-write=5 must give {10, 20} and then {5, 5}.
        EXPECT_EQ(request->faults.failWrite, c.failWrite);
        EXPECT_EQ(request->faults.failRead, c.failRead);
        EXPECT_EQ(request->faults.corrupt, c.corrupt);
        EXPECT_EQ(request->faults.failFlush, c.failFlush);
        // No row asks for these two faults, so they must keep their neutral values whatever other
        // options were given.
        EXPECT_FALSE(request->faults.failReset);
        EXPECT_EQ(request->faults.identifyFailureAx, 0);
        EXPECT_EQ(request->hidden.byHpa, c.hidden.byHpa);
        EXPECT_EQ(request->hidden.byDco, c.hidden.byDco);
        EXPECT_EQ(request->unshared, c.unshared);
    }
}

// The program names a disk's mode in its messages as bios= takes it.
TEST(DiskArgument, NamesADiskByItsSerialNumberWithTheOptionsOfAnyDisk) {
    std::string error;
    // The serial number takes the place of the path, and the options follow after a comma as they
    // do for a path.
    const std::optional<DiskRequest> bySerial =
        parseDiskArgument("serial=WD-WCC4E1234567,fail-flush", error);
    ASSERT_TRUE(bySerial) << error;
    EXPECT_EQ(bySerial->serial, "WD-WCC4E1234567");
    EXPECT_EQ(bySerial->path, "");
    EXPECT_TRUE(bySerial->faults.failFlush);
    EXPECT_EQ(diskNameOf(*bySerial), "serial=WD-WCC4E1234567");
    // An empty serial is the opener's to refuse; a file of that name is ./serial=...
    const std::optional<DiskRequest> empty = parseDiskArgument("serial=", error);
    // The parse succeeds with a serial that is present but empty. That differs from the file
    // below, where no serial is present.
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(empty->serial, "");
    const std::optional<DiskRequest> file = parseDiskArgument("./serial=x.img", error);
    ASSERT_TRUE(file) << error;
    // serial= counts only at the very start of the argument, so the leading ./ makes it a path,
    // which is kept as typed.
    EXPECT_FALSE(file->serial);
    EXPECT_EQ(diskNameOf(*file), "./serial=x.img");
}

TEST(DiskArgument, NamesEachBiosModeAsBiosTakesIt) {
    for (const std::string name : {"edd", "noparams", "chs"}) {
        std::string error;
        // No sector= is given, so the size stays 512, which noparams and chs need; with
        // sector=4096 the parse would be refused before a mode could be named.
        const std::optional<DiskRequest> request = parseDiskArgument("a.img,bios=" + name, error);
        ASSERT_TRUE(request.has_value()) << error;
        EXPECT_EQ(biosModeName(request->mode), name);
    }
}

TEST(DiskArgument, RefusesBadArgumentsWithOneLineNamingTheFault) {
    // Each argument goes with a fragment of its message. Several rows sit just past a limit that
    // the good table touches: sector=32768 after 16384, hidden=281474976710657 after 2^48, and
    // corrupt=9223372036854775808 after INT64_MAX.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "no path"},
        {",sector=512", "no path"},
        {"a.img,", "empty option"},
        {"a.img,,bios=chs", "empty option"},
        {"a.img,sector", "needs a value"},
        {"a.img,sector=", "sector size must be"},
        {"a.img,sector=1000", "sector size must be"},
        {"a.img,sector=256", "sector size must be"},
        {"a.img,sector=32768", "sector size must be"},
        {"a.img,sector=+512", "sector size must be"},
        {"a.img,sector=512,sector=512", "sector= given twice"},
        {"a.img,bios=lba", "bios= must be edd, noparams or chs"},
        {"a.img,bios=CHS", "bios= must be"},
        {"a.img,bios=chs,bios=edd", "bios= given twice"},
        {"a.img,fail-write=5-3", "fail-write= needs sectors"},
        {"a.img,fail-read=-3", "fail-read= needs sectors"},
        {"a.img,fail-read=3-", "fail-read= needs sectors"},
        {"a.img,corrupt=", "corrupt= needs sectors"},
        {"a.img,corrupt=a-b", "corrupt= needs sectors"},
        {"a.img,corrupt=1-2-3", "corrupt= needs sectors"},
        {"a.img,corrupt= 1", "corrupt= needs sectors"},
        {"a.img,corrupt=9223372036854775808", "corrupt= needs sectors"},
        {"a.img,sector=4096,bios=chs", "need 512-byte sectors"},
        {"a.img,bios=noparams,sector=1024", "need 512-byte sectors"},
        {"a.img,speed=3", "unknown option \"speed\""},
        {"a.img,Sector=512", "unknown option"},
        {"a.img,fail-flush=1", "fail-flush takes no value"},
        {"a.img,unshared=yes", "unshared takes no value"},
        {"a.img,hidden=0", "hidden= needs a number of sectors from 1 to 281474976710656"},
        {"a.img,hidden=281474976710657", "hidden= needs a number of sectors"},
        {"a.img,hidden=", "hidden= needs a number of sectors"},
        {"a.img,hidden=1k", "hidden= needs a number of sectors"},
        {"a.img,hidden", "needs a value"},
        {"a.img,hidden=5,hidden=6", "hidden= given twice"},
        {"a.img,hidden=5,hidden-by=both", "hidden-by= must be hpa or dco"},
        {"a.img,hidden-by=dco", "hidden-by= needs hidden=N"},
        {"a.img,hidden=5,hidden-by=dco,hidden-by=hpa", "hidden-by= given twice"},
    };
    for (const auto& [argument, expected] : cases) {
        SCOPED_TRACE(argument);
        std::string error;
        EXPECT_FALSE(parseDiskArgument(argument, error).has_value());
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        // The message must quote the whole argument and not just the option at fault; for the
        // empty argument this looks for a bare pair of quotes.
        EXPECT_NE(error.find("\"" + argument + "\""), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
