/*
 * Builds the JSON views of an opened document that the CLI prints. documentInfoJson summarises
 * document-wide state: mode, copy permission, hidden menus, passwords reported only as present or
 * absent, every reader option, the attachment total and the section sizes. documentListJson gives
 * one object per entry, with its record fields and its attachments read through an ItemReader.
 * Both share openingModeName and convert GBK text to UTF-8 before it goes into JSON.
 */
#include "document_json.h"

#include "common/gbk.h"
#include "store/document_options.h"
#include "store/item_reader.h"

namespace tdk {

using nlohmann::json;

// Any mode other than ReadOnly or Browse, Normal included, is reported as "normal".
const char* openingModeName(tavlo::OpeningMode mode) {
    switch (mode) {
    case tavlo::OpeningMode::ReadOnly: return "read-only";
    case tavlo::OpeningMode::Browse: return "browse";
    default: return "normal";
    }
}

namespace {

// Any origin without its own case is reported as "document".
const char* originName(tavlo::DocumentOrigin origin) {
    switch (origin) {
    case tavlo::DocumentOrigin::UpgradeFile: return "upgrade file";
    case tavlo::DocumentOrigin::ExecutableMain: return "executable e-book";
    case tavlo::DocumentOrigin::ExecutableHelp: return "executable help document";
    default: return "document";
    }
}

}  // namespace

json documentInfoJson(const tavlo::Document& doc) {
    const auto& h = doc.header;
    const auto& x = doc.extension;
    json hidden = json::array();
    // Hidden menus are found by asking about each code from 1 to kMenuCodeCount, so the array
    // lists codes in ascending order.
    for (int code = 1; code <= tavlo::kMenuCodeCount; ++code)
        if (doc.isMenuHidden(code)) hidden.push_back(code);
    json options = json::object();
    // Every option from documentOptions appears, keyed by its name, so the output lists all names
    // that --option accepts.
    for (const tavlo::DocumentOption& o : tavlo::documentOptions())
        options[std::string(o.name)] = tavlo::optionValue(doc, o);
    size_t attachments = 0;
    // A non-positive attachmentCount adds nothing; with counts 2, -1 and 3, the total is 5.
    for (const auto& e : doc.entries) attachments += e.attachmentCount > 0 ? static_cast<size_t>(e.attachmentCount) : 0;
    // Passwords appear only as booleans. upgradePassword is true only when the upgrade password is
    // present and non-empty, and defaultFormatting reports 0 when it is absent.
    return {
        {"version", doc.version},
        {"title", tavlo::gbkToUtf8(doc.title())},
        {"origin", originName(doc.origin)},
        {"documentBase", doc.bases.document},
        {"entryCount", doc.entryCount()},
        {"storedEntryCount", doc.storedEntryCount},
        {"openingMode", openingModeName(doc.openingMode)},
        {"copyForbidden", doc.copyForbidden},
        {"hiddenMenus", hidden},
        {"openPassword", !doc.passwords.open.empty()},
        {"modifyPassword", !doc.passwords.modify.empty()},
        {"upgradePassword", doc.passwords.upgrade.has_value() && !doc.passwords.upgrade->empty()},
        {"identity", doc.identity},
        {"identityRenewed", doc.identityRenewed},
        {"caption", tavlo::gbkToUtf8(x.customCaption())},
        {"captionTitle", tavlo::gbkToUtf8(x.captionTitle())},
        {"statusLine", tavlo::gbkToUtf8(x.captionStatusLine())},
        {"options", options},
        {"attachments", attachments},
        {"sections",
         {{"description", h.descriptionSize()},
          {"entryRecords", h.entryRecordsSize()},
          {"catalogueText", h.catalogueTextSize()},
          {"pages", h.pageSectionSize()},
          {"links", h.linkSectionSize()},
          {"cover", x.coverSize()},
          {"notesText", x.notesTextSize()},
          {"titleBarPicture", x.titleBarPictureSize()},
          {"music", x.musicSectionSize()},
          {"backgroundPicture", x.backgroundPictureSize()},
          {"linkAddressList", x.linkAddressListLength()},
          {"defaultFormatting", doc.defaultFormatting ? doc.defaultFormatting->size() : 0},
          {"webFolder", x.webFolderSize()}}},
    };
}

json documentListJson(const tavlo::Document& doc) {
    // The reader gives each entry's attachments, by index, as names and sizes in KB.
    const tavlo::ItemReader reader(doc);
    json entries = json::array();
    for (size_t i = 0; i < doc.entryCount(); ++i) {
        const auto& e = doc.entries[i];
        json attachments = json::array();
        for (const auto& a : reader.attachments(i))
            attachments.push_back({{"name", tavlo::gbkToUtf8(a.name)}, {"sizeKB", a.sizeKB}});
        // bookmarked and noCopy are stored as numbers; any non-zero value is reported as true.
        entries.push_back({
            {"index", i},
            {"name", tavlo::gbkToUtf8(doc.entryName(i))},
            {"depth", doc.catalogue.depth(i)},
            {"pageKind", e.pageKind},
            {"pageLength", e.pageLength},
            {"storage", e.storage},
            {"searchTextLength", e.searchTextLength},
            {"linkLength", e.linkLength},
            {"musicKind", e.musicKind},
            {"musicLength", e.musicLength},
            {"bookmarked", e.bookmarked != 0},
            {"noCopy", e.noCopy != 0},
            {"iconIndex", e.iconIndex},
            {"displayFlags", e.displayFlags},
            {"attachments", attachments},
        });
    }
    return {
        {"version", doc.version},
        {"title", tavlo::gbkToUtf8(doc.title())},
        {"openingMode", openingModeName(doc.openingMode)},
        {"copyForbidden", doc.copyForbidden},
        {"entries", entries},
    };
}

}  // namespace tdk
