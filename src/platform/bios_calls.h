// The words of the program's BIOS calls and of KEHRWERK.COM's DOS calls:
// interrupt and function numbers, the drive numbers, the status bytes, and
// the layouts of what the calls pass in registers and memory. The core that
// makes the calls and every machine that answers them (the emulated PC, DOS)
// take them from here.
#pragma once

#include <cstdint>

#include "platform/bios_registers.h"
#include "platform/far_address.h"

inline constexpr uint8_t videoInterrupt = 0x10;
inline constexpr uint8_t diskInterrupt = 0x13;
inline constexpr uint8_t keyboardInterrupt = 0x16;
inline constexpr uint8_t dosInterrupt = 0x21;

// Int 13h functions, in AH.
namespace disk_function {
inline constexpr uint8_t reset = 0x00;
inline constexpr uint8_t read = 0x02;
inline constexpr uint8_t write = 0x03;
inline constexpr uint8_t driveParameters = 0x08;
inline constexpr uint8_t identify = 0x25;
inline constexpr uint8_t extensionsCheck = 0x41;
inline constexpr uint8_t extendedRead = 0x42;
inline constexpr uint8_t extendedWrite = 0x43;
inline constexpr uint8_t extendedParameters = 0x48;
}  // namespace disk_function

// Int 10h functions.
namespace video_function {
// AH: sets the video mode in AL, which clears the screen.
inline constexpr uint8_t setMode = 0x00;
inline constexpr uint8_t colourText80x25 = 0x03;
// AH: sets the cursor's start and end lines from CH and CL.
inline constexpr uint8_t setCursorShape = 0x01;
// CX of function 01h: a start line with bit 5 set shows no cursor.
inline constexpr uint16_t hiddenCursorShape = 0x2000;
// AH: moves the cursor of page BH to row DH, column DL (counted from 0).
inline constexpr uint8_t setCursorPosition = 0x02;
// AH: answers the cursor of page BH, its shape in CX.
inline constexpr uint8_t readCursor = 0x03;
// AX: BL 0 lets attribute bit 7 select a bright background, 1 makes it blink.
inline constexpr uint16_t setBlinking = 0x1003;
}  // namespace video_function

// Int 16h functions, in AH.
namespace keyboard_function {
// Takes the next key from the buffer, waiting for one: scan code in AH,
// character in AL.
inline constexpr uint8_t readKey = 0x00;
// Shows the next key without taking it; the zero flag set: none is there.
inline constexpr uint8_t peekKey = 0x01;
}  // namespace keyboard_function

// Int 21h functions, in AH.
namespace dos_function {
// AL: the vector to set, to DS:DX.
inline constexpr uint8_t setVector = 0x25;
inline constexpr uint8_t getDate = 0x2A;
inline constexpr uint8_t getTime = 0x2C;
// Answers the major version in AL, the minor in AH.
inline constexpr uint8_t getVersion = 0x30;
// CX: the attributes of the file created.
inline constexpr uint8_t create = 0x3C;
// AL: the access mode.
inline constexpr uint8_t open = 0x3D;
inline constexpr uint8_t close = 0x3E;
inline constexpr uint8_t read = 0x3F;
// With no bytes to write it cuts the file at its position.
inline constexpr uint8_t write = 0x40;
// AL: where the distance in CX:DX counts from; answers the position in DX:AX.
inline constexpr uint8_t seek = 0x42;
// BX: paragraphs; answers the block's segment, or the largest free block in BX.
inline constexpr uint8_t allocate = 0x48;
// The block at ES to BX paragraphs.
inline constexpr uint8_t resizeBlock = 0x4A;
// Ends the program with the exit status in AL.
inline constexpr uint8_t exit = 0x4C;
// BX 0: what went wrong in the last failed call (DOS 3.0 on).
inline constexpr uint8_t extendedError = 0x59;
// Puts the file's buffers on the disk (DOS 3.30 on).
inline constexpr uint8_t commit = 0x68;
}  // namespace dos_function

// The vectors of function 25h that the program sets for its run.
namespace dos_vector {
inline constexpr uint8_t breakHandler = 0x23;
inline constexpr uint8_t criticalError = 0x24;
}  // namespace dos_vector

// Function 48h: more paragraphs than DOS ever has free, so that it answers
// with the largest free block.
inline constexpr uint16_t largestRequest = 0xFFFF;

// Function 3Dh's access modes, in AL.
namespace open_mode {
inline constexpr uint8_t readWrite = 0x02;
}  // namespace open_mode

// Function 42h's origins, in AL.
namespace seek_origin {
inline constexpr uint8_t start = 0x00;
inline constexpr uint8_t end = 0x02;
}  // namespace seek_origin

// The BIOS numbers the hard disks from this drive number on.
inline constexpr uint8_t firstHardDisk = 0x80;

// How many hard disks from firstHardDisk on the program lists and the
// emulated PC serves: each platform's build sets it, KEHRWERK.COM to four
// (80h to 83h) in its 16-bit flags, the Linux program and the test machine
// to sixteen (80h to 8Fh).
#ifndef KEHRWERK_MAX_DISKS
#error "the build sets KEHRWERK_MAX_DISKS, how many disks the program lists"
#endif
inline constexpr int16_t listedHardDisks = KEHRWERK_MAX_DISKS;
static_assert(listedHardDisks >= 1 && firstHardDisk + listedHardDisks <= 0x100,
              "every listed disk has a drive number");

// DX of a disk call: the head in DH (0 for the functions that take none),
// the drive in DL.
constexpr uint16_t headAndDrive(uint8_t head, uint8_t drive) {
    return makeWord(head, drive);
}

// Function 41h: BX going in, and BX coming back when the extensions are
// there; CX bit 0 then says functions 42h to 44h, 47h and 48h work.
inline constexpr uint16_t extensionsRequest = 0x55AA;
inline constexpr uint16_t extensionsAnswer = 0xAA55;
inline constexpr uint16_t extendedAccessSupport = 0x0001;

// Status bytes, in AH after a failed call.
namespace bios_status {
inline constexpr uint8_t ok = 0x00;
inline constexpr uint8_t badCommand = 0x01;
inline constexpr uint8_t writeProtected = 0x03;
inline constexpr uint8_t sectorNotFound = 0x04;
inline constexpr uint8_t resetFailed = 0x05;
// The buffer would run past the end of its segment or of memory.
inline constexpr uint8_t dataBoundary = 0x09;
inline constexpr uint8_t uncorrectableRead = 0x10;
inline constexpr uint8_t controllerFailure = 0x20;
inline constexpr uint8_t timeout = 0x80;
// The drive was released and takes no calls any more.
inline constexpr uint8_t driveNotReady = 0xAA;
inline constexpr uint8_t writeFault = 0xCC;
}  // namespace bios_status

// The most bytes one block transfer of a sweep moves, and so also the
// largest sector the program can erase.
inline constexpr uint16_t blockBytes = 16384;

// Little-endian fields of the structures the calls pass in memory.
constexpr uint64_t readLittleEndian(const uint8_t* bytes, int16_t count) {
    uint64_t value = 0;
    for (int16_t i = static_cast<int16_t>(count - 1); i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}
constexpr void writeLittleEndian(uint8_t* bytes, int16_t count, uint64_t value) {
    for (int16_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The Disk Address Packet of functions 42h and 43h, 16 bytes; the sector
// number has the full 64 bits.
inline constexpr uint16_t diskAddressPacketBytes = 16;
namespace packet_offset {
inline constexpr uint16_t size = 0;
inline constexpr uint16_t sectors = 2;
inline constexpr uint16_t bufferOffset = 4;
inline constexpr uint16_t bufferSegment = 6;
inline constexpr uint16_t firstSector = 8;
}  // namespace packet_offset

struct DiskAddressPacket {
    uint8_t size = diskAddressPacketBytes;
    uint8_t sectors = 0;
    FarAddress buffer;
    uint64_t firstSector = 0;
};

// The packet's bytes as the BIOS reads them; the reserved bytes are 0.
constexpr void packPacket(const DiskAddressPacket& packet, uint8_t* bytes) {
    for (uint16_t i = 0; i < diskAddressPacketBytes; ++i) {
        bytes[i] = 0;
    }
    bytes[packet_offset::size] = packet.size;
    bytes[packet_offset::sectors] = packet.sectors;
    writeLittleEndian(bytes + packet_offset::bufferOffset, 2, packet.buffer.offset);
    writeLittleEndian(bytes + packet_offset::bufferSegment, 2, packet.buffer.segment);
    writeLittleEndian(bytes + packet_offset::firstSector, 8, packet.firstSector);
}

constexpr DiskAddressPacket unpackPacket(const uint8_t* bytes) {
    DiskAddressPacket packet;
    packet.size = bytes[packet_offset::size];
    packet.sectors = bytes[packet_offset::sectors];
    packet.buffer.offset =
        static_cast<uint16_t>(readLittleEndian(bytes + packet_offset::bufferOffset, 2));
    packet.buffer.segment =
        static_cast<uint16_t>(readLittleEndian(bytes + packet_offset::bufferSegment, 2));
    packet.firstSector = readLittleEndian(bytes + packet_offset::firstSector, 8);
    return packet;
}

// A place on a disk by cylinder, head and sector (counted from 1), as
// functions 02h and 03h take it and function 08h reports the last one:
// CH holds the cylinder's low 8 bits, CL the sector in bits 0 to 5 and the
// cylinder's bits 8 and 9 in bits 6 and 7, DH the head. Cylinder bits above
// 9 are dropped.
struct ChsPlace {
    uint16_t cylinder = 0;
    uint8_t head = 0;
    uint8_t sector = 0;
};

constexpr uint16_t chsCx(const ChsPlace& place) {
    return makeWord(lowByte(place.cylinder),
                    static_cast<uint8_t>(place.sector | ((place.cylinder >> 2) & 0xC0)));
}

constexpr ChsPlace chsPlaceOf(uint16_t cx, uint16_t dx) {
    ChsPlace place;
    place.cylinder = static_cast<uint16_t>(highByte(cx) | ((lowByte(cx) & 0xC0) << 2));
    place.head = highByte(dx);
    place.sector = static_cast<uint8_t>(lowByte(cx) & 0x3F);
    return place;
}

// The extended drive parameters of function 48h: a buffer whose first word
// the caller sets to its size. EDD 1.x fills 26 bytes, 2.0 and later 30.
inline constexpr uint16_t driveParameterBytes = 30;
inline constexpr uint16_t driveParameterBytesV1 = 26;
namespace parameter_offset {
inline constexpr uint16_t bufferSize = 0;
inline constexpr uint16_t flags = 2;
inline constexpr uint16_t cylinders = 4;
inline constexpr uint16_t heads = 8;
inline constexpr uint16_t sectorsPerTrack = 12;
inline constexpr uint16_t sectorCount = 16;
inline constexpr uint16_t bytesPerSector = 24;
inline constexpr uint16_t parameterTable = 26;
}  // namespace parameter_offset
// Flags bit 1: cylinders, heads and sectors per track describe the disk.
inline constexpr uint16_t chsInformationValid = 0x0002;
inline constexpr uint32_t noParameterTable = 0xFFFFFFFF;

// The identify data of function 25h: ATA IDENTIFY DEVICE, 512 bytes, in
// little-endian words, as the drive itself answers it. Its strings put the
// first character of each pair in the word's high byte.
inline constexpr uint16_t identifyBytes = 512;
namespace identify_word {
inline constexpr int16_t generalConfiguration = 0;
inline constexpr int16_t cylinders = 1;
inline constexpr int16_t heads = 3;
inline constexpr int16_t sectorsPerTrack = 6;
inline constexpr int16_t serial = 10;
inline constexpr int16_t serialWords = 10;
inline constexpr int16_t firmware = 23;
inline constexpr int16_t firmwareWords = 4;
inline constexpr int16_t model = 27;
inline constexpr int16_t modelWords = 20;
inline constexpr int16_t capabilities = 49;
inline constexpr int16_t validFields = 53;
inline constexpr int16_t currentCylinders = 54;
inline constexpr int16_t currentHeads = 55;
inline constexpr int16_t currentSectors = 56;
inline constexpr int16_t currentCapacity = 57;
inline constexpr int16_t lba28Sectors = 60;
inline constexpr int16_t commandSets = 82;
inline constexpr int16_t moreCommandSets = 83;
inline constexpr int16_t enabledMoreCommandSets = 86;
inline constexpr int16_t lba48Sectors = 100;
inline constexpr int16_t sectorSizes = 106;
inline constexpr int16_t logicalSectorWords = 117;
inline constexpr int16_t integrity = 255;
}  // namespace identify_word
// Bits of the identify words above.
namespace identify_flag {
// Word 0.
inline constexpr uint16_t notAtaDevice = 0x8000;
inline constexpr uint16_t fixedDevice = 0x0040;
// Word 49.
inline constexpr uint16_t lbaSupported = 0x0200;
// Word 53.
inline constexpr uint16_t currentGeometryValid = 0x0001;
// Word 82.
inline constexpr uint16_t hpaFeatureSet = 0x0400;
// Words 83 and 86.
inline constexpr uint16_t lba48FeatureSet = 0x0400;
inline constexpr uint16_t dcoFeatureSet = 0x0800;
// Words 82 to 84 and 106 count only when bits 15:14 read 01.
inline constexpr uint16_t validityMask = 0xC000;
inline constexpr uint16_t validityMark = 0x4000;
// Word 106: logical sectors are longer than 256 words.
inline constexpr uint16_t logicalSectorLonger = 0x1000;
// Word 255: bits 7:0 this signature, bits 15:8 a checksum that makes all
// 512 bytes add up to 0.
inline constexpr uint8_t integritySignature = 0xA5;
}  // namespace identify_flag
