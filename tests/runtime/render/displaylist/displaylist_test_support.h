#pragma once
// Shared helpers of the display-list tests: a builder of command buffers in
// the wire format, a log capture and a fixture that gives each test a fresh
// display list and empty tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_commands.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"

namespace vorel::test {

// Words of a command buffer, header included (word 0 count, word 1 words).
class DisplayBufferBuilder {
 public:
  DisplayBufferBuilder() : words_{0, kDisplayHeaderWords} {}

  DisplayBufferBuilder& cmd(int32_t id) {
    words_.push_back(id);
    ++commands_;
    return *this;
  }
  DisplayBufferBuilder& i(int32_t v) {
    words_.push_back(v);
    return *this;
  }
  DisplayBufferBuilder& f(float v) {
    int32_t w;
    std::memcpy(&w, &v, 4);
    words_.push_back(w);
    return *this;
  }
  DisplayBufferBuilder& fs(std::initializer_list<float> values) {
    for (float v : values) f(v);
    return *this;
  }
  // UTF-8 bytes, a NUL, zero bytes up to the word boundary.
  DisplayBufferBuilder& str(const std::string& text) {
    size_t words = text.size() / 4 + 1;
    std::vector<uint8_t> bytes(words * 4, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    for (size_t k = 0; k < words; ++k) {
      int32_t w;
      std::memcpy(&w, bytes.data() + k * 4, 4);
      words_.push_back(w);
    }
    return *this;
  }
  // A pad word when the next word's index is odd, then the doubles.
  DisplayBufferBuilder& doubles(std::initializer_list<double> values) {
    if (words_.size() & 1) words_.push_back(0);
    for (double v : values) {
      int32_t two[2];
      std::memcpy(two, &v, 8);
      words_.push_back(two[0]);
      words_.push_back(two[1]);
    }
    return *this;
  }

  size_t wordCount() const { return words_.size(); }
  std::vector<int32_t>& words() { return words_; }

  // The finished buffer; word 1 is the words in use unless overridden.
  std::vector<uint8_t> bytes(int32_t wordCountOverride = -1) const {
    std::vector<int32_t> w = words_;
    w[0] = commands_;
    w[1] = wordCountOverride >= 0 ? wordCountOverride : static_cast<int32_t>(w.size());
    std::vector<uint8_t> out(w.size() * 4);
    std::memcpy(out.data(), w.data(), out.size());
    return out;
  }

  void applyTo(DisplayList& list, int32_t wordCountOverride = -1) const {
    std::vector<uint8_t> b = bytes(wordCountOverride);
    list.applyCommands(b.data(), b.size());
  }

 private:
  std::vector<int32_t> words_;
  int32_t commands_ = 0;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    token_ = addLogObserver([this](int32_t level, std::string_view text) {
      lines.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() { removeLogObserver(token_); }

  struct Line {
    int32_t level;
    std::string text;
  };
  std::vector<Line> lines;

  size_t count(const std::string& needle) const {
    size_t n = 0;
    for (const Line& l : lines) n += l.text.find(needle) != std::string::npos;
    return n;
  }

 private:
  int token_;
};

// A fresh display list per test; every table is emptied afterwards.
class DisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    destroyDisplayList(lists);
    initDisplayList(lists, nullptr);
    list = lists.list.get();
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    destroyDisplayList(lists);
    EXPECT_EQ(lists.objects.live(), 0u);
    EXPECT_EQ(lists.filters.live(), 0u);
    EXPECT_EQ(lists.renderBuffers.live(), 0u);
  }

  template <typename T = DisplayObject>
  T* make(int32_t type) {
    return static_cast<T*>(makeDisplayObject(lists, type));
  }
  static int32_t idOf(const DisplayObject* node) { return static_cast<int32_t>(node->id()); }

  // What a context keeps for its display list; the test's own.
  DisplayListHost lists;

  DisplayList* list = nullptr;
};

}  // namespace vorel::test
