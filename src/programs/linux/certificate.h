// The certificate of an erased disk: one page of PDF that a person reads
// and signs, made with libharu and its built-in fonts (no font files): the
// record id, the machine, the drive's identity, the method and its
// verification, the result with its error counts, the times in UTC, hidden
// sectors, the program's version, and lines for the operator's and a
// witness's signature.
#pragma once

#include <string>

#include "programs/linux/run_record.h"

// Whether the disk has a certificate: it was erased, complete, with or
// without errors.
bool certified(const DiskRecordFacts& disk);

// The certificate's file name: "RECORDID_SERIAL.pdf", the serial made safe
// for any file system (letters, digits, '.', '-' and '_' kept, anything
// else '_', at most 40 characters, none leading with '.'), or
// "RECORDID_no-serial.pdf" without one. The record id tells apart drives
// that give the same serial.
std::string certificateName(const DiskRecordFacts& disk);

// The certificate as the bytes of a PDF file; empty when libharu failed.
std::string certificatePdf(const RunFacts& run, const DiskRecordFacts& disk);
