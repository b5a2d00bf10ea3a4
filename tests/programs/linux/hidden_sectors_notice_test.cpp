/*
 * Checks the notice about sectors hidden by HPA, DCO or both: the two counts are added, so 1 and 2
 * give 3, a single sector takes the singular, and no hidden sectors give an empty line.
 */
#include "programs/linux/hidden_sectors_notice.h"

#include <gtest/gtest.h>

namespace {

TEST(HiddenSectorsNotice, SaysHowManyByWhatAndWhetherTheRunLeftThem) {
    struct Case {
        // The HPA count comes first, then the DCO count.
        HiddenSectors hidden;
        bool erased;
        std::string line;
    };
    const Case cases[] = {
        {{12345, 0}, true, "/dev/sdb: 12345 sectors hidden by HPA were not erased"},
        {{0, 7}, false, "/dev/sdb: 7 sectors hidden by DCO (the disk was not erased)"},
        {{1, 2}, true, "/dev/sdb: 3 sectors hidden by HPA and DCO were not erased"},
        {{1, 0}, true, "/dev/sdb: 1 sector hidden by HPA was not erased"},
        {{}, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hiddenSectorsNotice("/dev/sdb", c.hidden, c.erased), c.line);
    }
}

}  // namespace
