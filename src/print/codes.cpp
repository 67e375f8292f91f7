/*
 * Sends the control codes held in the settings record, read afresh at each call, one byte at a
 * time through printerSendByte.
 */
#include "print/codes.h"

#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"

namespace print {

void printerSendCode(const uint8_t* slot) {
    // The length test comes first, so a slot with nine code bytes needs no 0xFF and slot[9] is not
    // read.
    for (int i = 0; i < codeSlotLength && slot[i] != codeSlotEnd; ++i) printerSendByte(slot[i]);
}

void printerSendSetupCodes() {
    const settings::SettingsRecord& r = settings::record;
    // A job that begins with pages to skip still sets the printer up.
    uint8_t suppressed = job.outputSuppressed;
    job.outputSuppressed = 0;
    printerSendCode(r.initCode);
    printerSendCode(r.formLengthCode);
    printerSendCode(r.imitateOn == 0 ? r.skipPerfCode : r.releaseSkipPerfCode);
    // The pitch flags must equal 1 exactly; another nonzero value sends nothing.
    if (r.compressOn == 1) printerSendCode(r.compressCode);
    if (r.picaOn == 1) printerSendCode(r.picaCode);
    if (r.nlqOn == 1) printerSendCode(r.nlqCode);
    job.outputSuppressed = suppressed;
}

void printerSendEndCode() {
    printerSendCode(settings::record.endCode);
}

}  // namespace print
