/*
 * Ties the relay's observer registration to its lifetime: added on construction, removed on
 * destruction.
 */
#include "document_signals.h"

namespace tavlo {

DocumentSignals::DocumentSignals(DocumentController& document, QObject* parent)
    : QObject(parent), m_document(document) {
    m_document.addObserver(this);
}

DocumentSignals::~DocumentSignals() { m_document.removeObserver(this); }

}  // namespace tavlo
