#pragma once
// A script engine whose vorel_native.textInput is an InputBoxImp on a fake
// root view (480 x 320 points at content scale 2, view metrics to match),
// with the script's notify and wxnotify calls recorded as "kind:value".

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/device.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/host/input_box.h"
#include "runtime/render/text/font_store.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel::test {

struct FakeRootView : InputRootView {
  float width() const override { return 480; }
  float height() const override { return 320; }
  float contentScale() const override { return 2; }
  void offsetForKeyBoard(float offset, bool visible) override { offsets.emplace_back(offset, visible); }
  std::vector<std::pair<float, bool>> offsets;
};

class TextInputFixture : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    keyboard.setScreenSize(480, 320);
    metrics.setViewSize(480, 320, 2);
    auto fake = std::make_unique<FakeRootView>();
    root = fake.get();
    input = new InputBoxImp(nullptr, metrics, &keyboard, fonts, std::move(fake), device);
    input->create();
    ScriptEngineHost host = test::assembledEngineHost();
    host.textInput = [this]() -> CoreObject* { return input; };
    start(host);
    eval(
        "var notes = []; var ti = vorel_native.textInput;"
        "ti.notify = function (k, v) { notes.push(k + ':' + v); };"
        "ti.wxnotify = function (k, v) { notes.push('wx' + k + ':' + v); };");
  }
  void TearDown() override {
    dropInput();
    EngineTest::TearDown();
  }

  // The engine goes first (its wrapper held a reference), then ours.
  void dropInput() {
    if (engine) {
      engine->destroy();
      engine.reset();
    }
    if (input) {
      input->release();
      input = nullptr;
    }
  }

  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }

  void show(int type, int id, const std::string& config) {
    eval("vorel_native.textInput.show(" + std::to_string(type) + ", " + std::to_string(id) + ", " +
         quoted(config) + ")");
  }

  std::vector<std::string> notes() {
    std::string joined = eval("notes.join('\\u0001')");
    std::vector<std::string> out;
    if (joined.empty()) return out;
    size_t start = 0;
    while (true) {
      size_t end = joined.find('\x01', start);
      out.push_back(joined.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  void clearNotes() { eval("notes.length = 0"); }

  void typeText(const std::string& text) {
    TextInputEvent e;
    e.type = TextEventType::Text;
    e.text = text;
    input->handleTextEvent(e);
  }
  void compose(const std::string& text, int32_t cursor) {
    TextInputEvent e;
    e.type = TextEventType::Composition;
    e.text = text;
    e.cursor = cursor;
    input->handleTextEvent(e);
  }
  void pressKey(int32_t key) {
    TextInputEvent e;
    e.type = TextEventType::Key;
    e.key = key;
    input->handleTextEvent(e);
  }

  SoftKeyboard keyboard;  // what the boxes and the bar bring up
  FontStore fonts;        // the system font the boxes and the bar lay text out in
  ViewMetrics metrics;    // the geometry the boxes are placed by
  // Whose languages title the bar's button, the test's own.
  std::shared_ptr<device::Device> device = std::make_shared<device::Device>();
  InputBoxImp* input = nullptr;
  FakeRootView* root = nullptr;
};

}  // namespace vorel::test
