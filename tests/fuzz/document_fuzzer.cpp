// libFuzzer target: the decoders of column contents, a message's attributedBody (typedstream)
// and a note's body (compressed or already inflated protocol buffer), over the same bytes.
#include <cstddef>
#include <cstdint>

#include "drivers/note_document.h"
#include "drivers/typedstream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto body = vesmar::DecodeAttributedBody(bytes);
  if (body.text.has_value() != (body.problem == vesmar::TypedstreamProblem::kNone)) __builtin_trap();
  vesmar::DecodeNoteData(bytes, 1 << 20);
  vesmar::ParseNoteDocument(bytes);
  return 0;
}
