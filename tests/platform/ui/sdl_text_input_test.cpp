// Typing on the SDL window (SDL's offscreen video driver, set by CTest):
// committed text, input-method compositions and the editing keys reach the
// view's text-input handler while text input is on, and nothing else does.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/gl_view.h"

namespace vorel {
namespace {

// Pushes hand-built SDL events onto SDL's queue, lets the view's pollEvents drain them, and
// compares what the text-input handler got with a list of strings. The helpers zero each event and
// fill in just the fields a case needs. The handler flattens every event into one tagged string,
// so a single comparison checks both content and order. The same view goes through input off, on
// and off again, and got must be empty before each batch.
void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copying one byte less than the array holds keeps its last zero as the terminator; longer text
  // is cut there.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event composition(const char* utf8, int start) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
  e.edit.start = start;
  return e;
}

SDL_Event key(SDL_Keycode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = code;
  return e;
}

TEST(SdlTextInputTest, TypedTextCompositionsAndEditingKeysReachTheHandler) {
  GLViewOptions options;
  options.width = 64;
  options.height = 32;
  options.vsync = false;
  std::string error;
  auto view = GLView::createWindow(options, &error);
  ASSERT_NE(view, nullptr) << error;
  std::vector<std::string> got;
  view->setTextInputHandler([&got](const TextInputEvent& e) {
    switch (e.type) {
      case TextEventType::Text: got.push_back("text:" + e.text); break;
      case TextEventType::Composition: got.push_back("compose:" + e.text + "@" + std::to_string(e.cursor)); break;
      case TextEventType::Key: got.push_back("key:" + std::to_string(e.key)); break;
    }
  });

  // Text input off: typing goes nowhere.
  push(text("early"));
  push(key(SDLK_BACKSPACE));
  view->pollEvents();
  EXPECT_TRUE(got.empty());

  view->startTextInput(4, 4, 40, 10);
  push(text("a\xC3\xA9"));
  push(composition("\xE4\xBD\xA0", 1));
  push(composition("", 0));
  // Return and the keypad's Enter share one view key. SDLK_a is marked kViewKeyNone because a
  // letter's key press must report nothing: letters arrive as text events.
  struct KeyCase {
    SDL_Keycode code;
    int32_t key;
  } keys[] = {{SDLK_RETURN, kViewKeyReturn}, {SDLK_KP_ENTER, kViewKeyReturn}, {SDLK_BACKSPACE, kViewKeyBackspace},
              {SDLK_DELETE, kViewKeyDelete}, {SDLK_LEFT, kViewKeyLeft},         {SDLK_RIGHT, kViewKeyRight},
              {SDLK_UP, kViewKeyUp},         {SDLK_DOWN, kViewKeyDown},         {SDLK_HOME, kViewKeyHome},
              {SDLK_END, kViewKeyEnd},       {SDLK_a, kViewKeyNone}};
  for (const KeyCase& k : keys) push(key(k.code));
  view->pollEvents();

  // The empty composition pushed last is still reported, as "compose:@0", so the handler learns
  // that the composition was cleared.
  std::vector<std::string> expected = {"text:a\xC3\xA9", "compose:\xE4\xBD\xA0@1", "compose:@0"};
  // Built from the same table in push order: eleven presses, ten expected keys.
  for (const KeyCase& k : keys)
    if (k.key != kViewKeyNone) expected.push_back("key:" + std::to_string(k.key));
  EXPECT_EQ(got, expected);
  // None of it waits in the event queue.
  ViewEvent event;
  while (view->nextEvent(&event)) EXPECT_NE(event.type, ViewEventType::Quit);

  // Ctrl+V and Shift+Insert type the clipboard's text.
  ASSERT_EQ(SDL_SetClipboardText("pasted \xE2\x9C\x93"), 0) << SDL_GetError();
  got.clear();
  SDL_Event paste = key(SDLK_v);
  paste.key.keysym.mod = KMOD_LCTRL;
  push(paste);
  // From here on paste holds Shift+Insert, which is pushed once more after text input stops.
  paste = key(SDLK_INSERT);
  paste.key.keysym.mod = KMOD_RSHIFT;
  push(paste);
  view->pollEvents();
  EXPECT_EQ(got, (std::vector<std::string>{"text:pasted \xE2\x9C\x93", "text:pasted \xE2\x9C\x93"}));

  view->stopTextInput();
  got.clear();
  push(text("late"));
  push(paste);
  view->pollEvents();
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace vorel
