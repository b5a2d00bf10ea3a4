// Models of drives beneath the ATA pass-through, the NVMe admin command and
// the SCSI command, each answering as its commands' state machine has it:
// an erase is idle, frozen, at work (its progress moving on with each
// question), succeeded or failed, and one at work goes on after a power
// cycle. Every command sent is kept.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux/disks/identity/nvme_admin.h"
#include "platform/sanitize.h"
#include "recorded_drive.h"

// The course of an erase in a model: how many questions it runs for, the
// progress it tells at each, and how it ends.
struct EraseCourse {
    // A course of 2 answers two questions with progress, and the third question finds the erase
    // ended. Starting the erase does not count as a question.
    int questionsRunning = 2;
    bool fails = false;
};

// The states of a drive's erase, as ATA's Sanitize Device state machine
// names them; NVMe and SCSI drives go through the same.
enum class ModelState { idle, frozen, running, succeeded, failed };

// Progress after `asked` questions of a course that runs for `of`.
inline uint16_t courseProgress(int asked, int of) {
    // Dividing by of + 1 keeps the last running answer below 65536, which would wrap to 0 in 16
    // bits. A course of 3 tells 16384, 32768 and 49152. The product is computed in int, so asked
    // must stay below 32768.
    return static_cast<uint16_t>(65536 * asked / (of + 1));
}

// A forwarding port, so that a test keeps the model the erase owns a port of.
template <typename Port>
class PortOf;

// The primary template is only declared, so a port type without a specialisation does not compile.
template <>
class PortOf<ScsiGeneric> final : public ScsiGeneric {
  public:
    explicit PortOf(ScsiGeneric& model) : model_(model) {}
    int sgIo(sg_io_hdr_t& header) override { return model_.sgIo(header); }

  private:
    // A reference, not ownership: the model must outlive the port. In return the test can change
    // the model's state and read the commands sent while the erase holds the port, or after it is
    // gone.
    ScsiGeneric& model_;
};

template <>
class PortOf<NvmeAdmin> final : public NvmeAdmin {
  public:
    explicit PortOf(NvmeAdmin& model) : model_(model) {}
    int adminCommand(nvme_admin_cmd& command) override { return model_.adminCommand(command); }
    int namespaceId() override { return model_.namespaceId(); }

  private:
    NvmeAdmin& model_;
};

// An ATA drive with the Sanitize Device feature set behind the pass-through.
class AtaSanitizeModel final : public ScsiGeneric {
  public:
    // Word 59's method bits: block erase, overwrite, crypto scramble.
    uint8_t methods =
        methodBit(SanitizeMethod::blockErase) | methodBit(SanitizeMethod::cryptoErase);
    // Tests set this directly to begin in the middle of a drive's life, for instance with an erase
    // already at work that nobody has started through this model.
    ModelState state = ModelState::idle;
    EraseCourse course;
    // Answers in fixed-format sense data, as libata does for a refusal.
    bool fixedSenseOnError = true;
    std::vector<PassThroughCdb> sent;

    // Takes a recorded IDENTIFY page and replaces word 59, which lies little-endian at bytes 118
    // and 119. The default methods give 0x1000 | 0x8000 | 0x2000 = 0xB000, stored as 0x00 and
    // 0xB0; with no methods the word is 0x1000. The page is a snapshot, so methods has to be set
    // before this is called.
    AtaPage identify() const {
        AtaPage page = identifyPage(samsung);
        uint16_t word = 0x1000;
        if ((methods & methodBit(SanitizeMethod::blockErase)) != 0)
            word |= 0x8000;
        if ((methods & methodBit(SanitizeMethod::overwrite)) != 0)
            word |= 0x4000;
        if ((methods & methodBit(SanitizeMethod::cryptoErase)) != 0)
            word |= 0x2000;
        page[118] = static_cast<uint8_t>(word);
        page[119] = static_cast<uint8_t>(word >> 8);
        return page;
    }

    // A power cycle: a frozen drive thaws (until the BIOS freezes it
    // again), an erase at work goes on where it stood.
    void powerCycle() {
        // The other states and the count of questions asked are left alone, which is what lets a
        // running erase resume at the same progress.
        if (state == ModelState::frozen) {
            state = ModelState::idle;
        }
    }

    // The feature field of each sanitize command sent, in order.
    std::vector<uint8_t> featuresSent() const {
        std::vector<uint8_t> features;
        for (const PassThroughCdb& cdb : sent) {
            // A mismatch is recorded as a test failure without stopping, and the feature is still
            // listed.
            EXPECT_EQ(cdb[14], 0xB4) << "only sanitize commands";
            features.push_back(cdb[4]);
        }
        return features;
    }

    int sgIo(sg_io_hdr_t& header) override {
        // The copy below always takes 16 bytes from cmdp, so a shorter command block would be read
        // past its end. No sanitize command moves data, hence the direction.
        EXPECT_EQ(header.cmd_len, 16);
        EXPECT_EQ(header.dxfer_direction, SG_DXFER_NONE);
        PassThroughCdb cdb{};
        std::memcpy(cdb.data(), header.cmdp, cdb.size());
        sent.push_back(cdb);
        // The pass-through splits the 48-bit LBA between two sets of registers: bytes 8, 10 and 12
        // hold bits 0 to 23, bytes 7, 9 and 11 bits 24 to 47. A block erase with 0x72, 0x45, 0x6B
        // in the first three and 0x42 in byte 7 gives 0x426B4572.
        const uint64_t lba = uint64_t{cdb[8]} | uint64_t{cdb[10]} << 8 | uint64_t{cdb[12]} << 16 |
                             uint64_t{cdb[7]} << 24 | uint64_t{cdb[9]} << 32 |
                             uint64_t{cdb[11]} << 40;
        // Byte 1 must be the non-data protocol with the extended (48-bit) flag, and byte 2 must
        // ask for the registers back. A command without them is aborted before its feature is
        // looked at.
        if (cdb[14] != 0xB4 || cdb[1] != 0x07 || cdb[2] != 0x20) {
            return answer(header, abortWith(0));
        }
        switch (cdb[4]) {
            case 0x00:
                return answer(header, status());
            case 0x12:
                return erase(header, SanitizeMethod::blockErase, lba == 0x426B4572);
            case 0x11:
                return erase(header, SanitizeMethod::cryptoErase, lba == 0x43727970);
            case 0x14:
                // An overwrite has its signature in the upper 16 bits of the LBA and must ask for
                // one pass in the count. The lower 32 bits are not checked.
                return erase(header, SanitizeMethod::overwrite,
                             (lba >> 32) == 0x4F57 && cdb[6] == 1);
            default:
                return answer(header, abortWith(2));
        }
    }

  private:
    // Status questions answered while the erase runs. Set back to 0 when an erase is accepted, and
    // kept over a power cycle.
    int asked_ = 0;

    // The reason travels in the LBA field: 1 for an erase that failed, 2 for a method the drive
    // lacks or a wrong signature, 3 for a frozen drive, and 0 for the other refusals.
    std::vector<uint8_t> abortWith(uint8_t reason) const {
        if (fixedSenseOnError) {
            std::vector<uint8_t> sense = fixedSense(reason, 0x40, true, statusAborted);
            // Byte 2 is the sense key, here ABORTED COMMAND, and byte 3 is where the fixed format
            // carries the ATA error register.
            sense[2] = 0x0B;
            sense[3] = errorAborted;
            return sense;
        }
        return descriptorSense(reason, 0x40, true, statusAborted, 0x0B, errorAborted);
    }

    std::vector<uint8_t> withCount(uint16_t count, uint64_t lba) const {
        std::vector<uint8_t> sense = descriptorSense(lba, 0x40);
        // The ATA status descriptor begins at byte 8 of the sense data, and its count field is at
        // offsets 4 and 5, high byte first. The flags for frozen, running and completed are in the
        // high byte.
        sense[12] = static_cast<uint8_t>(count >> 8);
        sense[13] = static_cast<uint8_t>(count);
        return sense;
    }

    std::vector<uint8_t> status() {
        switch (state) {
            case ModelState::frozen:
                return withCount(0x2000, 0xFFFF);
            case ModelState::running:
                // Each question moves the erase on. With a course of 2 the first tells 21845, the
                // second 43690, and the third changes the state and calls this method again, which
                // then answers from the final state and goes no deeper.
                ++asked_;
                if (asked_ > course.questionsRunning) {
                    state = course.fails ? ModelState::failed : ModelState::succeeded;
                    return status();
                }
                return withCount(0x4000, courseProgress(asked_, course.questionsRunning));
            case ModelState::succeeded:
                return withCount(0x8000, 0xFFFF);
            case ModelState::failed:
                // A failed erase is told by an abort of the status question itself, not by a flag
                // in the count.
                return abortWith(1);
            case ModelState::idle:
                break;
        }
        return withCount(0, 0xFFFF);
    }

    int erase(sg_io_hdr_t& header, SanitizeMethod method, bool signed_) {
        // The order of the checks decides the reason given: a method the drive lacks is answered
        // with 2 even while it is frozen, and an accepted method on a frozen drive with 3.
        if (!signed_ || (methods & methodBit(method)) == 0) {
            return answer(header, abortWith(2));
        }
        if (state == ModelState::frozen) {
            return answer(header, abortWith(3));
        }
        if (state == ModelState::running) {
            return answer(header, abortWith(0));
        }
        // Reached from idle, succeeded and failed alike, so a new erase may follow a finished one.
        state = ModelState::running;
        asked_ = 0;
        return answer(header, descriptorSense(0, 0x40));
    }

    static int answer(sg_io_hdr_t& header, const std::vector<uint8_t>& sense) {
        // Successes come back as CHECK CONDITION with sense data too, because the registers asked
        // for can return only that way. The caller has to read the registers and cannot judge by
        // this status.
        header.status = 0x02;
        header.driver_status = 0x08;
        header.host_status = 0;
        const std::size_t length = std::min<std::size_t>(sense.size(), header.mx_sb_len);
        std::copy_n(sense.begin(), length, header.sbp);
        header.sb_len_wr = static_cast<unsigned char>(length);
        return 0;
    }
};

// An NVMe controller with its namespaces, behind the admin command.
class NvmeModel final : public NvmeAdmin {
  public:
    uint32_t nsid = 1;
    // The namespaces the controller lists, whichever of the two lists it is asked for; it should
    // contain nsid.
    std::vector<uint32_t> allocated = {1};
    uint8_t sanicap = 0x3;  // crypto erase, block erase
    bool multipleControllers = false;
    bool namespaceManagement = true;
    // The tests use two bits of it: 0x02, a secure erase reaches all namespaces, and 0x04, crypto
    // erase is supported.
    uint8_t fna = 0x0;
    // FLBAS and DPS of the namespace.
    uint8_t flbas = 0x00;
    uint8_t dps = 0x00;
    uint64_t size = 2097152;
    ModelState state = ModelState::idle;
    EraseCourse course;
    // A format runs until finishFormat(); it leaves the namespace with this
    // FLBAS, and ends with this status.
    bool formatWaits = false;
    // Applied only when the format succeeds. Together with formatWaits it should be set before the
    // format is started, as the format may run in another thread.
    uint8_t flbasAfterFormat = 0xFF;  // FFh: as it was
    int formatStatus = 0;

    struct Sent {
        uint8_t opcode;
        uint32_t nsid;
        uint32_t cdw10;
    };
    std::vector<Sent> sent() const {
        // Returns a copy made under the lock, since a format in its own thread may be adding to
        // the list at the same time.
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::vector<uint8_t> opcodesSent() const {
        std::vector<uint8_t> codes;
        // The lock is taken inside sent(); holding it here as well would deadlock, as the mutex is
        // not recursive.
        for (const Sent& s : sent()) {
            codes.push_back(s.opcode);
        }
        return codes;
    }
    void finishFormat() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is cleared under the lock, so a format that arrives only after this call finds
        // it false and does not wait: no wake-up can be missed.
        formatWaits = false;
        formatEnded_.notify_all();
    }

    int namespaceId() override { return static_cast<int>(nsid); }

    int adminCommand(nvme_admin_cmd& command) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Recorded before it is answered, so a format that is still waiting already shows in
        // sent().
        sent_.push_back({command.opcode, command.nsid, command.cdw10});
        auto* data = reinterpret_cast<uint8_t*>(command.addr);
        switch (command.opcode) {
            case nvme_opcode::identify:
                EXPECT_EQ(command.data_len, nvmeIdentifyBytes);
                return identify(command.cdw10 & 0xFF, command.nsid, data);
            case nvme_opcode::getLogPage:
                // The sanitize status log is 81h, and 127 stands for 128 dwords, 512 bytes.
                EXPECT_EQ(command.cdw10, 0x81u | 127u << 16);
                return sanitizeLog(data);
            case nvme_opcode::sanitize:
                return sanitize(command.cdw10);
            case nvme_opcode::formatNvm: {
                EXPECT_EQ(command.nsid, nsid);
                // Waiting releases the mutex, so the test can still read sent() and call
                // finishFormat(). If formatWaits is never cleared, the calling thread stays here.
                formatEnded_.wait(lock, [this] { return !formatWaits; });
                if (formatStatus == 0 && flbasAfterFormat != 0xFF) {
                    flbas = flbasAfterFormat;
                }
                return formatStatus;
            }
            default:
                ADD_FAILURE() << "an admin command the program never sends: "
                              << int{command.opcode};
                return nvme_status::invalidOpcode;
        }
    }

  private:
    int identify(uint32_t cns, uint32_t id, uint8_t* page) {
        std::memset(page, 0, nvmeIdentifyBytes);
        // The controller's page. Byte 76 tells whether the subsystem has more controllers, byte
        // 256 the optional commands (0x02 Format NVM, which is always there, and 0x08 namespace
        // management), bytes 328 and 524 the abilities of Sanitize and Format.
        if (cns == 0x01) {
            page[76] = multipleControllers ? 0x02 : 0x00;
            page[256] = static_cast<uint8_t>(0x02 | (namespaceManagement ? 0x08 : 0));
            page[328] = sanicap;
            page[524] = fna;
            return 0;
        }
        // The namespace's own page, with its size in blocks, lowest byte first. A format that
        // changed flbas shows here at the next question.
        if (cns == 0x00) {
            EXPECT_EQ(id, nsid);
            for (int i = 0; i < 8; ++i) {
                page[i] = static_cast<uint8_t>(size >> (8 * i));
            }
            page[26] = flbas;
            page[29] = dps;
            return 0;
        }
        // Just one of the two lists is answered: the allocated namespaces (10h) with namespace
        // management, the active ones (02h) without it. The zeroed page ends the list, as 0 is no
        // namespace's number.
        if ((cns == 0x10 && namespaceManagement) || (cns == 0x02 && !namespaceManagement)) {
            for (std::size_t i = 0; i < allocated.size(); ++i) {
                std::memcpy(page + 4 * i, &allocated[i], 4);
            }
            return 0;
        }
        return nvme_status::invalidField;
    }

    int sanitizeLog(uint8_t* page) {
        std::memset(page, 0, sanitizeLogBytes);
        uint16_t progress = 0xFFFF;
        uint16_t status = 0;
        if (state == ModelState::running) {
            // Reading the log moves the erase on, as the status question does on the ATA model.
            // The status below is worked out afterwards, so the question that ends the erase
            // already tells its end, with progress back at FFFFh.
            ++asked_;
            if (asked_ > course.questionsRunning) {
                state = course.fails ? ModelState::failed : ModelState::succeeded;
            } else {
                progress = courseProgress(asked_, course.questionsRunning);
            }
        }
        status = state == ModelState::running     ? 2
                 : state == ModelState::succeeded ? 1
                 : state == ModelState::failed    ? 3
                                                  : 0;
        page[0] = static_cast<uint8_t>(progress);
        page[1] = static_cast<uint8_t>(progress >> 8);
        page[2] = static_cast<uint8_t>(status);
        return 0;
    }

    int sanitize(uint32_t cdw10) {
        const uint32_t action = cdw10 & 0x7;
        // Maps the action to its bit in sanicap: 2, block erase, to 0x2; 3, overwrite, to 0x4; 4,
        // crypto erase, to 0x1. Other actions map to 0 and are refused. With the default sanicap
        // of 0x3 an overwrite is refused too.
        const uint8_t wanted = action == 2 ? 0x2 : action == 3 ? 0x4 : action == 4 ? 0x1 : 0;
        if ((sanicap & wanted) == 0) {
            // The added 0x4000 is the "do not retry" bit, so a caller has to mask it off before
            // comparing the status code.
            return nvme_status::invalidField | 0x4000;
        }
        if (state == ModelState::running) {
            return 0x01D | 0x4000;  // sanitize in progress
        }
        state = ModelState::running;
        asked_ = 0;
        return 0;
    }

    // Guards the list of commands and the format's fields. It is mutable so that the const sent()
    // can lock it. Tests set the public fields without it, before the erase starts.
    mutable std::mutex mutex_;
    std::condition_variable formatEnded_;
    std::vector<Sent> sent_;
    int asked_ = 0;
};

// A SCSI disk with SANITIZE, behind the SG_IO ioctl.
class ScsiSanitizeModel final : public ScsiGeneric {
  public:
    // The service actions it has: 01h overwrite, 02h block erase, 03h crypto.
    std::vector<uint8_t> actions = {0x02};
    // It refuses REPORT SUPPORTED OPERATION CODES (invalid operation code).
    bool refusesReport = false;
    ModelState state = ModelState::idle;
    EraseCourse course;
    // Whole command blocks, as their lengths differ: 12 bytes for the report, 10 for SANITIZE.
    std::vector<std::vector<uint8_t>> sent;

    int sgIo(sg_io_hdr_t& header) override {
        std::vector<uint8_t> cdb(header.cmdp, header.cmdp + header.cmd_len);
        sent.push_back(cdb);
        // Good completion is the starting point; check() overwrites the status fields where a
        // command is refused.
        header.host_status = 0;
        header.driver_status = 0;
        header.status = 0;
        header.sb_len_wr = 0;
        header.resid = 0;
        switch (cdb[0]) {
            case 0xA3:
                return report(header, cdb);
            case 0x48:
                return sanitize(header, cdb);
            case 0x03:
                return requestSense(header);
            default:
                ADD_FAILURE() << "a command the program never sends: " << int{cdb[0]};
                return check(header, illegalRequestSense());
        }
    }

  private:
    int report(sg_io_hdr_t& header, const std::vector<uint8_t>& cdb) {
        // The request must name one opcode, 48h, together with one service action, whose low byte
        // is cdb[5]. The program therefore has to ask once for each action it wants to know about.
        EXPECT_EQ(cdb.size(), 12u);
        EXPECT_EQ(cdb[1], 0x0C);
        EXPECT_EQ(cdb[2], 0x02);
        EXPECT_EQ(cdb[3], 0x48);
        if (refusesReport) {
            return check(header, illegalRequestSense());
        }
        auto* data = static_cast<uint8_t*>(header.dxferp);
        std::memset(data, 0, header.dxfer_len);
        const bool has = std::find(actions.begin(), actions.end(), cdb[5]) != actions.end();
        // 3 in the support field means supported as the standard has it, 1 means not supported.
        // Neither is an error, unlike the refusal above.
        data[1] = has ? 0x03 : 0x01;
        return 0;
    }

    int sanitize(sg_io_hdr_t& header, const std::vector<uint8_t>& cdb) {
        EXPECT_EQ(cdb.size(), 10u);
        EXPECT_EQ(cdb[1] & 0x80, 0x80) << "IMMED";
        const uint8_t action = cdb[1] & 0x1F;
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
            return check(header, illegalRequestSense());
        }
        if (state == ModelState::running) {
            // The refusal carries the present progress but does not count as a question, so it
            // does not move the erase on.
            return check(header, notReady());
        }
        state = ModelState::running;
        asked_ = 0;
        return 0;
    }

    // The sense comes back as the command's data with a good status, not as the sense of a failed
    // command. A disk that never erased and one that succeeded answer alike, with sense key 0, so
    // success shows only as the end of a running erase.
    int requestSense(sg_io_hdr_t& header) {
        std::vector<uint8_t> sense(18, 0);
        sense[0] = 0x70;
        sense[7] = 10;
        if (state == ModelState::running) {
            ++asked_;
            if (asked_ > course.questionsRunning) {
                state = course.fails ? ModelState::failed : ModelState::succeeded;
            }
        }
        if (state == ModelState::running) {
            sense = notReady();
        } else if (state == ModelState::failed) {
            sense[2] = 0x03;  // MEDIUM ERROR
            // 31h/03h is the additional sense code for a failed SANITIZE.
            sense[12] = 0x31;
            sense[13] = 0x03;
        }
        auto* data = static_cast<uint8_t*>(header.dxferp);
        std::memset(data, 0, header.dxfer_len);
        std::copy(sense.begin(), sense.end(), data);
        // The buffer must hold at least the 18 bytes copied above, as no check limits the copy;
        // resid tells how much of it was left unfilled.
        header.resid = static_cast<int>(header.dxfer_len - sense.size());
        return 0;
    }

    std::vector<uint8_t> notReady() const {
        // Sense key 2 with 04h/1Bh means not ready, sanitize in progress. The 0x80 in byte 15
        // marks the two bytes after it as valid; they hold the progress, high byte first.
        const uint16_t progress = courseProgress(asked_, course.questionsRunning);
        return {0x70,
                0,
                0x02,
                0,
                0,
                0,
                0,
                10,
                0,
                0,
                0,
                0,
                0x04,
                0x1B,
                0,
                0x80,
                static_cast<uint8_t>(progress >> 8),
                static_cast<uint8_t>(progress)};
    }

    static int check(sg_io_hdr_t& header, const std::vector<uint8_t>& sense) {
        header.status = 0x02;
        header.driver_status = 0x08;
        const std::size_t length = std::min<std::size_t>(sense.size(), header.mx_sb_len);
        std::copy_n(sense.begin(), length, header.sbp);
        header.sb_len_wr = static_cast<unsigned char>(length);
        return 0;
    }

    int asked_ = 0;
};
