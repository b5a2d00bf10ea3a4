// The texts of a drive's own erase, made from its facts: the disk list's
// note of what a drive offers, the operation on row 3 while it runs, and
// the words the report and the lines of a run take.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "engine/sanitize_run.h"
#include "operator/operation_text.h"
#include "platform/sanitize.h"

// The note on a disk's third row, at most 78 characters: «Sanitize: Block
// Erase, Crypto, Overwrite» (NVMe's format: «Format NVM: Secure Erase,
// Crypto»), «Sanitize: gesperrt (frozen)», «Sanitize: nicht vorhanden»,
// «Sanitize: nicht verwendbar (weitere Namespaces oder Controller)»,
// «Sanitize: läuft (nach dem Einschalten fortgesetzt)» or «Sanitize:
// fehlgeschlagen, Laufwerk verweigert Lesen und Schreiben» (code page 437);
// empty for a drive the machine does not ask.
using SanitizeNote = TextOf<78>;
SanitizeNote sanitizeNote(const SanitizeOffer& offer);

// "Block Erase", "Crypto Erase", "Overwrite"; of a format "Secure Erase"
// and "Crypto Erase".
using SanitizeMethodName = TextOf<12>;
SanitizeMethodName sanitizeMethodName(SanitizeCommand command, SanitizeMethod method);

// «Sanitize (Block Erase)», «Format NVM (Secure Erase)», «Sanitize
// (fortgesetzt)» for one that power-on had resumed.
using SanitizeKindText = TextOf<26>;
SanitizeKindText sanitizeKindText(SanitizeCommand command, SanitizeMethod method, bool resumed);

// The kind and « auf Disk 80h».
OperationText sanitizeOperationText(const SanitizeStep& step);
