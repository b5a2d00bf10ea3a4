// The texts that name a disk, made from the scan's facts: the disk list
// shows them and the report writes them, each made here once.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "disks/disk_table.h"
#include "platform/hidden_sectors.h"

// Disk d on drive 80h as «80h (C:\)».
using DriveName = TextOf<9>;
DriveName driveName(const DiskRecord& disk, int16_t d);

// How the disk is addressed: "LBA" and the extensions' version, such as
// "LBA30h"; "TOOBIG" when the extended size is out of reach; "OLDCHS"
// without extensions.
using ModeText = TextOf<6>;
ModeText modeText(const DiskRecord& disk);

// The geometry of function 08h as «992/16/63», at most 11 characters;
// "?/?/?" when that function failed.
using ChsText = TextOf<11>;
ChsText chsText(const DiskRecord& disk);

// The drive's identity, 8, 40 and 20 characters with the drive's own
// blanks; when function 25h failed, "<unbek.>", « <unbekannt; IBM-PC
// noetig! Code=0186h> » with the AX it failed with, and « <unbekannt> »
// padded to the same widths.
TextOf<8> shownFirmware(const DiskRecord& disk);
TextOf<40> shownModel(const DiskRecord& disk);
TextOf<20> shownSerial(const DiskRecord& disk);

// What hides a disk's hidden sectors: "HPA", "DCO" or "HPA+DCO"; empty when
// nothing is hidden.
using HiddenSectorsKind = TextOf<7>;
HiddenSectorsKind hiddenSectorsKind(const HiddenSectors& hidden);
