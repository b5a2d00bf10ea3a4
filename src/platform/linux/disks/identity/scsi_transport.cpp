#include "platform/linux/disks/identity/scsi_transport.h"

#include <algorithm>

namespace {
// A drive answers this room's commands in milliseconds (a sanitize command
// too: the erase itself goes on after it); a bridge that cannot pass them
// may take long to say so.
constexpr unsigned int timeoutMs = 15000;
// driver_status: sense data was written; nothing went wrong in the driver.
constexpr uint16_t driverSense = 0x08;
}  // namespace

ScsiAnswer sendScsi(ScsiGeneric& port, const uint8_t* cdb, std::size_t cdbLength, int direction,
                    uint8_t* data, unsigned int bytes) {
    ScsiAnswer answer;
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(cdbLength);
    // SG_IO only reads the command.
    header.cmdp = const_cast<uint8_t*>(cdb);
    header.mx_sb_len = static_cast<unsigned char>(answer.sense.size());
    header.sbp = answer.sense.data();
    header.timeout = timeoutMs;
    header.dxfer_direction = direction;
    header.dxfer_len = bytes;
    header.dxferp = data;
    if (port.sgIo(header) != 0 || header.host_status != 0 ||
        (header.driver_status & ~driverSense) != 0) {
        return answer;
    }
    answer.sent = true;
    answer.status = header.status;
    answer.senseLength = std::min<std::size_t>(header.sb_len_wr, answer.sense.size());
    answer.resid = header.resid;
    return answer;
}
