#pragma once
// The document controller's facts as Qt signals, for widgets that would
// rather connect than implement DocumentObserver. Emitted synchronously,
// in the order the controller tells them.

#include <QObject>
#include <optional>

#include "controller/document_controller.h"

namespace tavlo {

class DocumentSignals : public QObject, private DocumentObserver {
    Q_OBJECT
public:
    DocumentSignals(DocumentController& document, QObject* parent = nullptr);
    ~DocumentSignals() override;
    DocumentController& document() const { return m_document; }

Q_SIGNALS:
    void documentSwitched();
    // Rows were inserted, removed, moved or reordered.
    void shapeChanged();
    void entryNameChanged(int index);
    void entryRecordChanged(int index);
    // index -1: no entry is current.
    void currentChanged(int index);
    void documentStateChanged();

private:
    void documentReplaced() override { Q_EMIT documentSwitched(); }
    void entriesInserted(size_t, size_t) override { Q_EMIT shapeChanged(); }
    void entriesRemoved(size_t, size_t) override { Q_EMIT shapeChanged(); }
    void entriesMoved(const BlockMove&) override { Q_EMIT shapeChanged(); }
    void childrenReordered(std::optional<size_t>, const std::vector<size_t>&) override { Q_EMIT shapeChanged(); }
    void entryRenamed(size_t index) override { Q_EMIT entryNameChanged(static_cast<int>(index)); }
    void entryChanged(size_t index) override { Q_EMIT entryRecordChanged(static_cast<int>(index)); }
    void currentEntryChanged(std::optional<size_t> index) override {
        Q_EMIT currentChanged(index ? static_cast<int>(*index) : -1);
    }
    void stateChanged() override { Q_EMIT documentStateChanged(); }

    DocumentController& m_document;
};

}  // namespace tavlo
