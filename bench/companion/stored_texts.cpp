#include "bench/companion/stored_texts.h"

#include <cstdint>
#include <cstring>
#include <deque>

#include "harness/builtin_texts.h"

namespace companion {

namespace {

constexpr size_t TextAlignment = 64;  // every stored text starts on a cache line

std::deque<StoredText> Texts;  // a deque, so that a text never moves once stored

}  // namespace

const StoredText& Store(std::string_view content) {
  StoredText& text = Texts.emplace_back();
  text.storage = std::make_unique<char[]>(content.size() + TextMarginBytes + TextAlignment);
  const auto base = reinterpret_cast<uintptr_t>(text.storage.get());
  char* start = text.storage.get() + (TextAlignment - base % TextAlignment) % TextAlignment;
  std::memcpy(start, content.data(), content.size());
  std::memset(start + content.size(), 0, TextMarginBytes);
  text.bytes = start;
  text.length = content.size();
  return text;
}

}  // namespace companion
