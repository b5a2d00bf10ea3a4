/*
 * Checks the file name that certificateName builds from a record id and a drive's serial, and
 * which disk results certified gives a certificate, with tables of cases that set only the fields
 * under test.
 */
#include "programs/linux/certificate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A certificate's name holds only what every file system takes, and the
// record id keeps apart drives that give the same serial or none.
TEST(CertificateName, IsTheRecordIdAndTheSerialMadeSafe) {
    // A serial is cut to 40 characters, so 60 give 40, and one with nothing usable left, such as
    // blanks or "..", is named no-serial.
    const struct {
        std::string serial;
        std::string name;
    } cases[] = {
        {"S3Z2NB0K123456A", "ID_S3Z2NB0K123456A.pdf"},
        {"", "ID_no-serial.pdf"},
        {"      ", "ID_no-serial.pdf"},
        {"  WD-WCC4E1234567", "ID_WD-WCC4E1234567.pdf"},
        {"a/b\\c:d*e?f\"g<h>i|j", "ID_a_b_c_d_e_f_g_h_i_j.pdf"},
        {"..", "ID_no-serial.pdf"},
        {".hidden", "ID_hidden.pdf"},
        {"\xff\xfe"
         "AB\x01",
         "ID_AB.pdf"},
        {std::string(60, 'X'), "ID_" + std::string(40, 'X') + ".pdf"},
    };
    for (const auto& c : cases) {
        DiskRecordFacts disk;
        disk.recordId = "ID";
        disk.identity.serial = c.serial;
        EXPECT_EQ(certificateName(disk), c.name) << c.serial;
    }
}

// Errors do not cost a disk its certificate: withErrors still gets one, as complete does, while
// aborted and notErased get none.
TEST(Certificate, IsMadeForAnErasedDiskOnly) {
    DiskRecordFacts disk;
    for (const auto& [result, made] :
         {std::pair{DiskResult::complete, true}, std::pair{DiskResult::withErrors, true},
          std::pair{DiskResult::aborted, false}, std::pair{DiskResult::notErased, false}}) {
        disk.result = result;
        EXPECT_EQ(certified(disk), made) << resultWord(result);
    }
}

}  // namespace
