/*
 * Builds the German texts for a drive's own erase from the command, the method and the state. The
 * same two words, one for the command and one for the method, go into the note of the disk list
 * and into the kind text, which the operation text extends with the drive number.
 */
#include "operator/sanitize_texts.h"

#include "format/number_format.h"

// A build without the drive's own erase names none of it.
#if KEHRWERK_DRIVE_ERASE
namespace {
// The order here is the order in which sanitizeNote names the methods.
constexpr SanitizeMethod listed[] = {SanitizeMethod::blockErase, SanitizeMethod::cryptoErase,
                                     SanitizeMethod::overwrite};

// The command's word: "Format NVM" or "Sanitize".
TextOf<10> commandWord(SanitizeCommand command) {
    if (command == SanitizeCommand::nvmeFormat) {
        return "Format NVM";
    }
    return "Sanitize";
}
}  // namespace

SanitizeMethodName sanitizeMethodName(SanitizeCommand command, SanitizeMethod method) {
    switch (method) {
        case SanitizeMethod::cryptoErase:
            return "Crypto Erase";
        case SanitizeMethod::overwrite:
            return "Overwrite";
        case SanitizeMethod::blockErase:
            break;
    }
    // Only the block erase is named by the command: "Secure Erase" under Format NVM, "Block Erase"
    // under Sanitize.
    if (command == SanitizeCommand::nvmeFormat) {
        return "Secure Erase";
    }
    return "Block Erase";
}

SanitizeNote sanitizeNote(const SanitizeOffer& offer) {
    SanitizeNote note;
    // The order of the checks matters: a bar is reported before the state, and the methods are
    // listed only when there is no bar and no erase is running or failed. A drive that was not
    // asked gives an empty note.
    switch (offer.bar) {
        case SanitizeBar::notAsked:
            return note;
        case SanitizeBar::lacking:
            return "Sanitize: nicht vorhanden";
        case SanitizeBar::frozen:
            return "Sanitize: gesperrt (frozen)";
        case SanitizeBar::sharedDevice:
            return "Sanitize: nicht verwendbar (weitere Namespaces oder Controller)";
        case SanitizeBar::none:
            break;
    }
    if (offer.state == SanitizeState::running) {
        return cp437("Sanitize: läuft (nach dem Einschalten fortgesetzt)");
    }
    if (offer.state == SanitizeState::failed) {
        return "Sanitize: fehlgeschlagen, Laufwerk verweigert Lesen und Schreiben";
    }
    note.append(commandWord(offer.command)).append(": ");
    bool first = true;
    // Format NVM with block and crypto erase gives "Format NVM: Secure Erase, Crypto".
    for (const SanitizeMethod method : listed) {
        if ((offer.methods & methodBit(method)) == 0) {
            continue;
        }
        if (!first) {
            note.append(", ");
        }
        first = false;
        // The list keeps to one word where the method is clear from it.
        note.append(method == SanitizeMethod::cryptoErase
                        ? SanitizeMethodName("Crypto")
                        : sanitizeMethodName(offer.command, method));
    }
    return note;
}

SanitizeKindText sanitizeKindText(SanitizeCommand command, SanitizeMethod method, bool resumed) {
    SanitizeKindText text;
    text.append(commandWord(command)).append(" (");
    // For a resumed erase the method is not used; the text is then, for example, "Sanitize
    // (fortgesetzt)".
    if (resumed) {
        text.append("fortgesetzt");
    } else {
        text.append(sanitizeMethodName(command, method));
    }
    return text.append(')');
}

// The longest form, such as "Format NVM (Secure Erase) auf Disk 80h", has 38 characters with a
// two-digit drive number and fits the 57 columns of an OperationText.
OperationText sanitizeOperationText(const SanitizeStep& step) {
    OperationText text;
    text.append(sanitizeKindText(step.command, step.method, step.resumed));
    return text.append(" auf Disk ").append(formatHexPadded(step.driveNumber, 2)).append('h');
}
#endif
