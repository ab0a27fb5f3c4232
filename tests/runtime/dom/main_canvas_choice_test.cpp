// Which canvas becomes the context's main canvas, and what setMainCanvas
// answers: true whenever the context had none before the call, also when
// the native display list keeps the canvas from becoming it.

#include <gtest/gtest.h>

#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/dom/html_canvas_element.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Each case takes a fresh context, with or without an earlier main canvas, offers it another
// canvas and compares three things: the answer, the new canvas's flag and the context's reference.
// The answer and the change have columns of their own because they part in one row: with the
// display list initialised and no earlier canvas, the call answers true and sets nothing. Null
// arguments are tested apart from the table.
struct MainCanvasCase {
  const char* name;
  bool displayListInitialised;
  bool hadMainCanvas;
  bool answer;
  bool becomesMain;
};

class MainCanvasChoice : public ::testing::TestWithParam<MainCanvasCase> {};

TEST_P(MainCanvasChoice, AnswersWhetherThereWasNoneAndSetsOnlyWithoutTheDisplayList) {
  const MainCanvasCase& c = GetParam();
  NativeContext context{test::assembledRuntime()};
  context.displayListInitialised = c.displayListInitialised;
  auto earlier = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&context));
  if (c.hadMainCanvas) {
    // The flag and the reference are set by hand, together, so this setup does not depend on the
    // function under test.
    earlier->isMainCanvas = true;
    context.mainCanvas = earlier;
  }
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&context));
  EXPECT_EQ(setMainCanvas(&context, canvas.get()), c.answer);
  EXPECT_EQ(canvas->isMainCanvas, c.becomesMain);
  // Where the canvas is refused, this requires the reference to be something else: the earlier
  // canvas, or null if there was none.
  EXPECT_EQ(context.mainCanvas.get() == canvas.get(), c.becomesMain);
  if (c.hadMainCanvas) {
    EXPECT_EQ(context.mainCanvas.get(), earlier.get());
    EXPECT_TRUE(earlier->isMainCanvas);
  }
  // Dropped here so that the canvases go with the local references, which are destroyed before the
  // context they were made with.
  context.mainCanvas.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainCanvasChoice,
    ::testing::Values(MainCanvasCase{"FirstCanvas", false, false, true, true},
                      MainCanvasCase{"AfterTheDisplayListStarted", true, false, true, false},
                      MainCanvasCase{"SecondCanvas", false, true, false, false},
                      MainCanvasCase{"SecondCanvasWithDisplayList", true, true, false, false}),
    [](const ::testing::TestParamInfo<MainCanvasCase>& info) { return std::string(info.param.name); });

TEST(MainCanvasChoiceArguments, NoContextOrNoCanvasAnswersFalse) {
  NativeContext context{test::assembledRuntime()};
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&context));
  EXPECT_FALSE(setMainCanvas(nullptr, canvas.get()));
  EXPECT_FALSE(canvas->isMainCanvas);
  EXPECT_FALSE(setMainCanvas(&context, nullptr));
  EXPECT_EQ(context.mainCanvas.get(), nullptr);
}

}  // namespace
}  // namespace vorel
