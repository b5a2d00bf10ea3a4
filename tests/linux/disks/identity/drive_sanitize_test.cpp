// A drive's own erase on models of ATA, NVMe and SCSI drives: what each
// offers, the commands sent, and how the erase is followed to its end.
#include "platform/linux/disks/identity/drive_sanitize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "drive_models.h"
#include "platform/linux/disks/identity/scsi_sanitize.h"

namespace {

constexpr uint8_t block = methodBit(SanitizeMethod::blockErase);
constexpr uint8_t crypto = methodBit(SanitizeMethod::cryptoErase);
constexpr uint8_t overwrite = methodBit(SanitizeMethod::overwrite);

// Polls until the erase is no longer at work (a format in its thread
// given time to end); the progress told meanwhile.
std::vector<uint16_t> followToEnd(DriveSanitize& erase, SanitizeProgress& end) {
    // `end` goes in as what start() or poll() last told and comes out as the final state. Progress
    // is noted before each new poll, so the answer that ends the erase is never in the list.
    std::vector<uint16_t> told;
    // The bound keeps an erase that never ends from hanging the test: `end` then still says
    // running and the caller's expectation fails. With the 1 ms sleeps a format gets at least five
    // seconds.
    for (int i = 0; i < 5000 && end.state == SanitizeState::running; ++i) {
        if (end.known) {
            told.push_back(end.done);
        }
        end = erase.poll();
        // Models that tell progress move on with every poll and need no waiting. Without known
        // progress the work is in another thread, which needs time.
        if (end.state == SanitizeState::running && !end.known) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return told;
}

std::unique_ptr<DriveSanitize> ataErase(AtaSanitizeModel& drive) {
    // The IDENTIFY page is taken here, so a model's methods must be set before this call; its
    // state may still change afterwards and is seen at the next command.
    return ataDriveSanitize(std::make_unique<PortOf<ScsiGeneric>>(drive), drive.identify());
}

TEST(AtaDriveSanitize, OffersWhatWord59AndTheStatusTell) {
    struct Case {
        const char* what;
        uint8_t methods;
        ModelState state;
        SanitizeOffer offer;
        std::vector<uint8_t> features;
    };
    // The last column holds the questions put to the drive: none when word 59 names no method,
    // otherwise a single status question. A frozen drive offers no methods although its word 59
    // names two, while a running or failed erase leaves them on offer.
    const Case cases[] = {
        {"no Sanitize Device feature set",
         0,
         ModelState::idle,
         {SanitizeCommand::ataSanitize, 0, SanitizeBar::lacking, SanitizeState::idle},
         {}},
        {"block erase and crypto scramble",
         block | crypto,
         ModelState::idle,
         {SanitizeCommand::ataSanitize, block | crypto, SanitizeBar::none, SanitizeState::idle},
         {0x00}},
        {"frozen by the BIOS",
         block | overwrite,
         ModelState::frozen,
         {SanitizeCommand::ataSanitize, 0, SanitizeBar::frozen, SanitizeState::idle},
         {0x00}},
        {"an erase that power-on resumed",
         block,
         ModelState::running,
         {SanitizeCommand::ataSanitize, block, SanitizeBar::none, SanitizeState::running},
         {0x00}},
        {"its last erase failed",
         block,
         ModelState::failed,
         {SanitizeCommand::ataSanitize, block, SanitizeBar::none, SanitizeState::failed},
         {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtaSanitizeModel drive;
        drive.methods = c.methods;
        drive.state = c.state;
        // The erase object lives only for this statement; the model remains, so the commands it
        // was sent can be checked below.
        const SanitizeOffer offer = ataErase(drive)->offer();
        EXPECT_EQ(offer.command, c.offer.command);
        EXPECT_EQ(offer.methods, c.offer.methods);
        EXPECT_EQ(offer.bar, c.offer.bar);
        EXPECT_EQ(offer.state, c.offer.state);
        EXPECT_EQ(drive.featuresSent(), c.features);
    }
}

TEST(AtaDriveSanitize, SendsEachCommandSignedAndFollowsItsProgressToItsEnd) {
    struct Case {
        SanitizeMethod method;
        bool fails;
        PassThroughCdb cdb;
        SanitizeState end;
    };
    // The expected blocks show how the signature is spread: a crypto erase puts 0x43, 0x72, 0x79,
    // 0x70 into bytes 7, 12, 10 and 8, and an overwrite puts 0x4F and 0x57 into bytes 11 and 9,
    // with its single pass in byte 6.
    const Case cases[] = {
        {SanitizeMethod::blockErase,
         false,
         {0x85, 0x07, 0x20, 0, 0x12, 0, 0, 0x42, 0x72, 0, 0x45, 0, 0x6B, 0, 0xB4, 0},
         SanitizeState::succeeded},
        {SanitizeMethod::cryptoErase,
         false,
         {0x85, 0x07, 0x20, 0, 0x11, 0, 0, 0x43, 0x70, 0, 0x79, 0, 0x72, 0, 0xB4, 0},
         SanitizeState::succeeded},
        {SanitizeMethod::overwrite,
         false,
         {0x85, 0x07, 0x20, 0, 0x14, 0, 1, 0, 0, 0x57, 0, 0x4F, 0, 0, 0xB4, 0},
         SanitizeState::succeeded},
        {SanitizeMethod::blockErase,
         true,
         {0x85, 0x07, 0x20, 0, 0x12, 0, 0, 0x42, 0x72, 0, 0x45, 0, 0x6B, 0, 0xB4, 0},
         SanitizeState::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        AtaSanitizeModel drive;
        drive.methods = block | crypto | overwrite;
        // Three running answers divide the course into quarters, hence the 16384, 32768 and 49152
        // expected below, also for the erase that fails in the end.
        drive.course = {3, c.fails};
        auto erase = ataErase(drive);
        SanitizeProgress end = erase->start(c.method);
        const std::vector<uint16_t> told = followToEnd(*erase, end);
        EXPECT_EQ(end.state, c.end);
        EXPECT_EQ(told, (std::vector<uint16_t>{16384, 32768, 49152}));
        ASSERT_GE(drive.sent.size(), 2u);
        // The first command is the status question asked before the erase, so the erase is the
        // second.
        EXPECT_EQ(drive.sent[1], c.cdb);
        // Nothing but the one erase and the status questions.
        const std::vector<uint8_t> features = drive.featuresSent();
        EXPECT_EQ(std::count(features.begin(), features.end(), 0x00), features.size() - 1);
    }
}

TEST(AtaDriveSanitize, RefusesWithoutAWordToTheDriveWhatItDoesNotOffer) {
    AtaSanitizeModel frozen;
    frozen.state = ModelState::frozen;
    EXPECT_EQ(ataErase(frozen)->start(SanitizeMethod::blockErase).state, SanitizeState::refused);
    // The one command sent is the status question from setting up; start() refuses from what that
    // told and sends nothing.
    EXPECT_EQ(frozen.featuresSent(), std::vector<uint8_t>{0x00});

    AtaSanitizeModel blockOnly;
    blockOnly.methods = block;
    EXPECT_EQ(ataErase(blockOnly)->start(SanitizeMethod::overwrite).state, SanitizeState::refused);
    EXPECT_EQ(blockOnly.featuresSent(), std::vector<uint8_t>{0x00});
}

TEST(AtaDriveSanitize, AFreezeAfterTheQueryIsARefusal) {
    AtaSanitizeModel drive;
    auto erase = ataErase(drive);
    // The drive freezes after it was found ready, so start() has no ground to refuse by itself.
    // The command goes out, the model aborts it with reason 3, and that must be told as refused,
    // not as failed.
    drive.state = ModelState::frozen;
    EXPECT_EQ(erase->start(SanitizeMethod::blockErase).state, SanitizeState::refused);
}

TEST(AtaDriveSanitize, AnEraseInterruptedByAPowerCycleGoesOnToItsEnd) {
    AtaSanitizeModel drive;
    drive.course = {4, false};
    auto erase = ataErase(drive);
    SanitizeProgress now = erase->start(SanitizeMethod::blockErase);
    ASSERT_EQ(now.state, SanitizeState::running);
    drive.powerCycle();
    // A second object on the same model stands for the program started anew: it knows nothing of
    // the first one and has to find the running erase from the drive's answer.
    auto afterPowerOn = ataErase(drive);
    EXPECT_EQ(afterPowerOn->offer().state, SanitizeState::running);
    // Polled without a start() of its own, since following a resumed erase must not need a new
    // erase command.
    SanitizeProgress end = afterPowerOn->poll();
    followToEnd(*afterPowerOn, end);
    EXPECT_EQ(end.state, SanitizeState::succeeded);
}

TEST(AtaSanitizeStatus, ReadsFixedFormatWithoutTheCountsUpperByteByItsProgress) {
    // These registers have no count set, so the flags for running or completed are missing and the
    // LBA has to decide: 0x1234 is progress of an erase at work, 0xFFFF means none is running. An
    // empty answer must not pass for a frozen drive.
    AtaAnswer running{true, AtaRegisters{}};
    running.registers->lba = 0x1234;
    EXPECT_EQ(ataSanitizeStatus(running).progress.state, SanitizeState::running);
    EXPECT_EQ(ataSanitizeStatus(running).progress.done, 0x1234);
    AtaAnswer idle{true, AtaRegisters{}};
    idle.registers->lba = 0xFFFF;
    EXPECT_EQ(ataSanitizeStatus(idle).progress.state, SanitizeState::idle);
    EXPECT_FALSE(ataSanitizeStatus(AtaAnswer{}).frozen);
}

std::unique_ptr<DriveSanitize> nvmeErase(NvmeModel& drive) {
    return nvmeDriveSanitize(std::make_unique<PortOf<NvmeAdmin>>(drive));
}

TEST(NvmeDriveSanitize, OffersOnlyWhatReachesExactlyThisNamespace) {
    struct Case {
        const char* what;
        // Changes a default model, which has one namespace, one controller, and Sanitize with
        // block and crypto erase.
        std::function<void(NvmeModel&)> drive;
        SanitizeCommand command;
        uint8_t methods;
        SanitizeBar bar;
    };
    // Sanitize reaches the whole NVM subsystem, so a second controller or another namespace bars
    // it. A format can be confined to one namespace and stays on offer beside another, unless fna
    // says that a secure erase takes them all. Crypto erase by format is offered only where fna
    // has 0x04.
    const std::vector<Case> cases = {
        {"Sanitize, one namespace", [](NvmeModel&) {}, SanitizeCommand::nvmeSanitize,
         block | crypto, SanitizeBar::none},
        {"a second controller", [](NvmeModel& d) { d.multipleControllers = true; },
         SanitizeCommand::nvmeSanitize, 0, SanitizeBar::sharedDevice},
        {"another allocated namespace",
         [](NvmeModel& d) {
             d.allocated = {1, 2};
         },
         SanitizeCommand::nvmeSanitize, 0, SanitizeBar::sharedDevice},
        {"without namespace management: the attached ones",
         [](NvmeModel& d) {
             d.namespaceManagement = false;
             d.allocated = {1, 3};
         },
         SanitizeCommand::nvmeSanitize, 0, SanitizeBar::sharedDevice},
        {"no Sanitize: Format NVM with crypto erase",
         [](NvmeModel& d) {
             d.sanicap = 0;
             d.fna = 0x04;
         },
         SanitizeCommand::nvmeFormat, block | crypto, SanitizeBar::none},
        {"a format confined to its namespace, beside another",
         [](NvmeModel& d) {
             d.sanicap = 0;
             d.allocated = {1, 2};
         },
         SanitizeCommand::nvmeFormat, block, SanitizeBar::none},
        {"a secure erase of every namespace, beside another",
         [](NvmeModel& d) {
             d.sanicap = 0;
             d.fna = 0x02;
             d.allocated = {1, 2};
         },
         SanitizeCommand::nvmeFormat, 0, SanitizeBar::sharedDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NvmeModel drive;
        // The model is changed before the erase object is built, so that whatever it asks meets
        // the final settings.
        c.drive(drive);
        const SanitizeOffer offer = nvmeErase(drive)->offer();
        EXPECT_EQ(offer.command, c.command);
        EXPECT_EQ(offer.methods, c.methods);
        EXPECT_EQ(offer.bar, c.bar);
        // Queries only.
        for (const uint8_t opcode : drive.opcodesSent()) {
            EXPECT_TRUE(opcode == nvme_opcode::identify || opcode == nvme_opcode::getLogPage);
        }
    }
}

TEST(NvmeDriveSanitize, FollowsTheSanitizeStatusLogToItsEnd) {
    for (const bool fails : {false, true}) {
        NvmeModel drive;
        drive.course = {3, fails};
        auto erase = nvmeErase(drive);
        SanitizeProgress end = erase->start(SanitizeMethod::cryptoErase);
        const std::vector<uint16_t> told = followToEnd(*erase, end);
        EXPECT_EQ(end.state, fails ? SanitizeState::failed : SanitizeState::succeeded);
        // The same quarters as with ATA, because both models take their progress from
        // courseProgress().
        EXPECT_EQ(told, (std::vector<uint16_t>{16384, 32768, 49152}));
        const auto sent = drive.sent();
        const auto sanitize = std::find_if(sent.begin(), sent.end(), [](const NvmeModel::Sent& s) {
            return s.opcode == nvme_opcode::sanitize;
        });
        ASSERT_NE(sanitize, sent.end());
        EXPECT_EQ(sanitize->cdw10, 0x4u);  // crypto erase, restricted, deallocating
        // Polling must read the log and never send the erase again.
        EXPECT_EQ(std::count_if(
                      sent.begin(), sent.end(),
                      [](const NvmeModel::Sent& s) { return s.opcode == nvme_opcode::sanitize; }),
                  1);
    }
}

TEST(NvmeDriveSanitize, AnEraseThatPowerOnResumedIsOfferedAsAtWork) {
    NvmeModel drive;
    // No start() comes before this: the state has to be found by asking the drive.
    drive.state = ModelState::running;
    EXPECT_EQ(nvmeErase(drive)->offer().state, SanitizeState::running);
    NvmeModel failed;
    failed.state = ModelState::failed;
    EXPECT_EQ(nvmeErase(failed)->offer().state, SanitizeState::failed);
}

TEST(NvmeDriveSanitize, FormatsKeepingTheLayoutAndReadsTheNamespaceAgain) {
    struct Case {
        const char* what;
        SanitizeMethod method;
        uint8_t flbas;
        uint8_t dps;
        uint8_t flbasAfter;
        int status;
        uint32_t cdw10;
        SanitizeState end;
    };
    // The erase kind is in cdw10 from bit 9 up: 1 gives 0x200 for user data, 2 gives 0x400 for
    // crypto. In the second case flbas 0x33 splits into 0x3 (low format bits), 0x10 (metadata
    // setting) and 0x1000 (upper format bit), while dps 0x09 gives 0x20 for type 1 and 0x100 for
    // its place. A status of 0 does not suffice for success: in the third case the format ends
    // well, but flbas has become 0x01.
    const Case cases[] = {
        {"user data erase", SanitizeMethod::blockErase, 0x00, 0x00, 0xFF, 0, 0x200,
         SanitizeState::succeeded},
        // Format 19 (bits 3:0 and 5:4 apart), metadata at the block's end,
        // protection type 1 in the first eight bytes.
        {"crypto erase, every setting kept", SanitizeMethod::cryptoErase, 0x33, 0x09, 0xFF, 0,
         0x1000 | 0x400 | 0x100 | 0x20 | 0x10 | 0x3, SanitizeState::succeeded},
        {"the namespace changed its format", SanitizeMethod::blockErase, 0x00, 0x00, 0x01, 0, 0x200,
         SanitizeState::failed},
        {"refused as an invalid format", SanitizeMethod::blockErase, 0x00, 0x00, 0xFF,
         nvme_status::invalidFormat | 0x4000, 0x200, SanitizeState::refused},
        {"a failure on the way", SanitizeMethod::blockErase, 0x00, 0x00, 0xFF, 0x0006, 0x200,
         SanitizeState::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NvmeModel drive;
        // Without Sanitize the drive falls back to Format NVM, and 0x04 in fna adds the crypto
        // erase that one case needs.
        drive.sanicap = 0;
        drive.fna = 0x04;
        drive.flbas = c.flbas;
        drive.dps = c.dps;
        drive.flbasAfterFormat = c.flbasAfter;
        drive.formatStatus = c.status;
        // Held back before start(), or the format could end before the two expectations of running
        // are checked.
        drive.formatWaits = true;
        auto erase = nvmeErase(drive);
        SanitizeProgress end = erase->start(c.method);
        EXPECT_EQ(end.state, SanitizeState::running);
        // The poll has to return at once while the format is still blocked in its own thread; it
        // may not wait for it.
        EXPECT_EQ(erase->poll().state, SanitizeState::running);
        drive.finishFormat();
        followToEnd(*erase, end);
        EXPECT_EQ(end.state, c.end);
        const auto sent = drive.sent();
        const auto format = std::find_if(sent.begin(), sent.end(), [](const NvmeModel::Sent& s) {
            return s.opcode == nvme_opcode::formatNvm;
        });
        ASSERT_NE(format, sent.end());
        EXPECT_EQ(format->cdw10, c.cdw10);
        EXPECT_EQ(format->nsid, 1u);
        // Identified again after the format.
        if (c.status == 0) {
            EXPECT_EQ(sent.back().opcode, nvme_opcode::identify);
        }
    }
}

std::unique_ptr<DriveSanitize> scsiErase(ScsiSanitizeModel& drive) {
    return scsiDriveSanitize(std::make_unique<PortOf<ScsiGeneric>>(drive));
}

TEST(ScsiDriveSanitize, OffersTheServiceActionsTheDiskReports) {
    ScsiSanitizeModel disk;
    disk.actions = {0x01, 0x03};
    // Every object asks the disk afresh. Service actions 01h and 03h come out as the overwrite and
    // crypto bits.
    EXPECT_EQ(scsiErase(disk)->offer().methods, overwrite | crypto);
    EXPECT_EQ(scsiErase(disk)->offer().bar, SanitizeBar::none);

    ScsiSanitizeModel none;
    none.actions = {};
    EXPECT_EQ(scsiErase(none)->offer().bar, SanitizeBar::lacking);

    ScsiSanitizeModel cannotTell;
    // A disk that refuses the report is treated like one without SANITIZE, although its model does
    // have block erase: what cannot be confirmed is neither offered nor sent.
    cannotTell.refusesReport = true;
    auto erase = scsiErase(cannotTell);
    EXPECT_EQ(erase->offer().bar, SanitizeBar::lacking);
    EXPECT_EQ(erase->start(SanitizeMethod::blockErase).state, SanitizeState::refused);
    for (const auto& cdb : cannotTell.sent) {
        EXPECT_NE(cdb[0], 0x48) << "no SANITIZE to a disk that cannot tell it has it";
    }
}

TEST(ScsiDriveSanitize, RunsWithImmedAndFollowsRequestSense) {
    for (const bool fails : {false, true}) {
        ScsiSanitizeModel disk;
        disk.course = {3, fails};
        auto erase = scsiErase(disk);
        SanitizeProgress end = erase->start(SanitizeMethod::blockErase);
        const std::vector<uint16_t> told = followToEnd(*erase, end);
        // The disk answers a finished erase with plain sense key 0, as an idle one does, so here
        // success has to be concluded from the running erase having ended without an error.
        EXPECT_EQ(end.state, fails ? SanitizeState::failed : SanitizeState::succeeded);
        EXPECT_EQ(told, (std::vector<uint16_t>{16384, 32768, 49152}));
        const auto sanitize = std::find_if(disk.sent.begin(), disk.sent.end(),
                                           [](const auto& cdb) { return cdb[0] == 0x48; });
        ASSERT_NE(sanitize, disk.sent.end());
        // 0x82 is the immediate bit 0x80 with service action 02h, block erase. Without that bit
        // the command would return only once the erase is over, and there would be no progress to
        // follow.
        EXPECT_EQ(*sanitize, (std::vector<uint8_t>{0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(SanitizeProgressFromSense, ReadsTheProgressOfDescriptorFormatToo) {
    // In descriptor format the sense key and codes are in bytes 1 to 3, and descriptors follow
    // from byte 8. The one here, type 02h, has its valid bit in byte 12 and the progress in bytes
    // 13 and 14: 0x4000, a quarter of the way. Reading it at the fixed format's offsets 16 and 17
    // would run past these 16 bytes.
    const std::vector<uint8_t> descriptor = {0x72, 0x02, 0x04, 0x1B, 0,    0,    0,    8,
                                             0x02, 0x06, 0,    0,    0x80, 0x40, 0x00, 0};
    const SanitizeProgress progress =
        sanitizeProgressFromSense(descriptor.data(), descriptor.size());
    EXPECT_EQ(progress.state, SanitizeState::running);
    EXPECT_TRUE(progress.known);
    EXPECT_EQ(progress.done, 0x4000);
}

}  // namespace
