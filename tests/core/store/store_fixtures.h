#pragma once
// Documents shared by the store tests.

#include "common/gbk.h"
#include "support/document_builder.h"
#include "support/sample_data.h"

namespace tavlo::test {

// The sample document with every header section filled (cover, title-bar and
// background pictures, default formatting) and record fields a reader must
// ignore or normalise.
inline DocumentSpec richSpec() {
    DocumentSpec s = sampleDocumentSpec();
    s.coverType = 1;
    s.coverFormat = 1;
    s.cover = toBytes("JPEGCOVER");
    s.titleBarPicture = toBytes("TITLEBAR");
    s.backgroundPicture = toBytes("BACKGROUND");
    s.linkAddressList = "http://a.example;;;http://b.example";
    s.defaultFormatting = Bytes(396, 7);

    EntrySpec& rtf = s.entries[0];
    rtf.music = toBytes("MIDI-DATA");
    rtf.source = 1;              // ignored on reading
    rtf.attachmentsChanged = 1;  // ignored on reading
    // displayFlags 11 becomes 10 on reading
    s.entries[2].music = toBytes("compressed music");
    return s;
}

}  // namespace tavlo::test
