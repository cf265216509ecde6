/*
 * Runs the interpreter with the abstract sink type, so every report reaches the caller through its
 * virtual calls.
 */
#include "richtext/rtf_reader.h"

#include "richtext/rtf_interpreter.h"

namespace tavlo {

void readRtf(std::string_view rtf, RtfSink& sink) {
    rtf::Interpreter<RtfSink>(rtf, sink).run();
}

}  // namespace tavlo
