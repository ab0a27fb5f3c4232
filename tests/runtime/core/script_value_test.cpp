// The value layer: encoding arithmetic, fast conversions against the real
// engine, ScriptValue ownership, typed arrays, argument holders, class
// constructors and exception texts.

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/core/core_object.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/string_buffer.h"
#include "tests/runtime/core/script_test_support.h"

using namespace vorel;
using vorel::test::EngineTest;

// ---- Encoding arithmetic --------------------------------------------------

TEST(ValueEncoding, LearnedFromTheEncodingOfZero) {
  // The expected values follow from how zero is encoded: the tag is the upper 32 bits of that
  // word, and the offset is what must be added to it to wrap to 0 in 64 bits. For
  // 0xffff000000000000 that gives tag 0xffff0000 and offset 0x0001000000000000, which is 2^48; for
  // 0xfffe000000000000 it gives 2^49.
  struct Case {
    uint64_t zero;
    uint32_t tag;
    uint64_t offset;
  } cases[] = {
      {0xffff000000000000ull, 0xffff0000u, uint64_t(1) << 48},
      {0xfffe000000000000ull, 0xfffe0000u, uint64_t(1) << 49},
  };
  for (const auto& c : cases) {
    const ValueEncoding e = valueEncodingFromZero(c.zero);
    EXPECT_EQ(e.numberTagHigh, c.tag);
    EXPECT_EQ(e.doubleOffset, c.offset);
  }
}

// An integer keeps its 32-bit two's complement form under the tag, so -1 becomes
// 0xffff0000ffffffff. A double is its own bit pattern plus 2^48, so 0.5, whose bits are
// 0x3fe0000000000000, becomes 0x3fe1000000000000.
TEST(ValueEncoding, SixteenBitTagEncodesIntegersAndDoubles) {
  const ValueEncoding e = valueEncodingFromZero(0xffff000000000000ull);
  EXPECT_EQ(encodeNumberWith(e, 5), 0xffff000000000005ull);
  EXPECT_EQ(encodeNumberWith(e, -1), 0xffff0000ffffffffull);
  uint64_t bits;
  // Three numbers that must take the double form: -0.0 would lose its sign as the integer 0, 0.5
  // has a fraction, and 4294967296 is 2^32, too large for 32 bits.
  const double negZero = -0.0, half = 0.5, big = 4294967296.0;
  for (double x : {negZero, half, big}) {
    std::memcpy(&bits, &x, sizeof bits);
    EXPECT_EQ(encodeNumberWith(e, x), bits + (uint64_t(1) << 48)) << x;
    double back = 0;
    ASSERT_TRUE(decodeNumberWith(e, encodeNumberWith(e, x), &back));
    // The sign needs a check of its own, since -0.0 == 0.0 holds and the comparison below would
    // accept a lost sign.
    EXPECT_EQ(std::signbit(back), std::signbit(x));
    EXPECT_EQ(back, x);
  }
  double out;
  EXPECT_FALSE(decodeNumberWith(e, 7, &out)) << "true is an immediate";
  // The upper 16 bits of this word are zero, so it lies below 2^48, the smallest word a shifted
  // double can have.
  EXPECT_FALSE(decodeNumberWith(e, 0x00007f0012345678ull, &out)) << "a pointer is no number";
}

TEST(ValueEncoding, ImpureNaNIsMadePure) {
  const ValueEncoding e = valueEncodingFromZero(0xfffe000000000000ull);
  double impure;
  // With all bits set, adding the 2^49 offset would wrap to 0x0001ffffffffffff, which is below
  // 2^49 and so no longer decodes as a number. The encoder therefore has to swap in another NaN
  // before it adds.
  const uint64_t impureBits = 0xffffffffffffffffull;
  std::memcpy(&impure, &impureBits, sizeof impure);
  double back = 0;
  // Adding the offset to an impure NaN would wrap into the pointer range.
  ASSERT_TRUE(decodeNumberWith(e, encodeNumberWith(e, impure), &back));
  // The test asks for some NaN, not for the same bits, because the payload is given up on purpose
  // when the value is made pure.
  EXPECT_TRUE(std::isnan(back));
}

// ---- Fast conversions against the engine ----------------------------------

class ValueLayer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Uses the default host, so the engine is initialised and ctx is set before a test body runs.
    // TearDown of the base destroys the engine, which means values obtained from ctx must not be
    // used after the test.
    start();
  }
};

TEST_F(ValueLayer, FastPathsAgreeWithTheEngine) {
  // Numbers made without the engine read back through the engine.
  for (double x : {0.0, 5.0, -7.0, 0.5, -0.0, 1e300, 2147483648.0, -2147483649.0}) {
    // No context is passed: the value word is built natively, and the engine calls below prove
    // that the engine reads it as the same number. The list includes 2147483648 and -2147483649,
    // one step outside the int32 range at either end, where a wrong choice of the integer form
    // would wrap.
    JSValueRef v = makeJSNumber(x);
    ASSERT_TRUE(JSValueIsNumber(ctx, v)) << x;
    const double engine = JSValueToNumber(ctx, v, nullptr);
    EXPECT_EQ(engine, x);
    EXPECT_EQ(std::signbit(engine), std::signbit(x)) << x;
  }
  // NaN stands outside the loop because it is unequal to itself and would fail the EXPECT_EQ
  // there.
  EXPECT_TRUE(std::isnan(JSValueToNumber(ctx, makeJSNumber(NAN), nullptr)));
  // And values the engine made read through the fast paths.
  EXPECT_EQ(jsValueToNumber(ctx, JSValueMakeNumber(ctx, 42)), 42);
  EXPECT_EQ(jsValueToNumber(ctx, JSValueMakeNumber(ctx, -2.25)), -2.25);
}

TEST_F(ValueLayer, ReadsNumbersIntsAndBoolsByTheRules) {
  // One row holds a script expression and what four separate conversions must give for it. The
  // integers come from truncating toward zero to 64 bits and keeping the low 32: -3.9 gives -3, or
  // 0xfffffffd unsigned, and 4294967301, which is 2^32 + 5, gives 5. For 1e10, taking away 2 *
  // 2^32 leaves 1410065408. At -1e20 the 64-bit minimum has zero low bits, hence 0.
  struct Case {
    const char* source;
    double number;
    int32_t integer;
    uint32_t unsignedInteger;
    bool boolean;
  } cases[] = {
      {"NaN", 0, 0, 0, false},  // number read through jsValueToFiniteNumber
      {"3.9", 3.9, 3, 3, true},
      {"-3.9", -3.9, -3, 0xfffffffdu, true},
      {"true", 1, 1, 1, true},
      {"false", 0, 0, 0, false},
      {"undefined", 0, 0, 0, false},
      {"null", 0, 0, 0, false},
      {"-0", 0, 0, 0, false},
      {"4294967301", 4294967301.0, 5, 5, true},
      {"'12'", 12, 12, 12, true},
      {"''", 0, 0, 0, false},
      {"({})", 0, 0, 0, true},
      {"1e10", 1e10, 1410065408, 1410065408u, true},  // low 32 bits of the integer
      {"1e20", 1e20, -1, 0xffffffffu, true},          // saturates at the 64-bit maximum
      {"-1e20", -1e20, 0, 0, true},
  };
  for (const auto& c : cases) {
    // The parentheses make the source an expression; without them a leading brace as in {} would
    // be parsed as a block.
    JSValueRef v = evalValue(std::string("(") + c.source + ")");
    // evalValue returns nullptr when the script gives no raw value. Since the conversions read a
    // null reference as 0 or false, a failed script could pass for a correct row without this
    // stop.
    ASSERT_NE(v, nullptr) << c.source;
    EXPECT_EQ(jsValueToFiniteNumber(ctx, v), c.number) << c.source;
    EXPECT_EQ(jsValueToInt(ctx, v), c.integer) << c.source;
    EXPECT_EQ(jsValueToUInt(ctx, v), c.unsignedInteger) << c.source;
    EXPECT_EQ(jsValueToBool(ctx, v), c.boolean) << c.source;
  }
  EXPECT_TRUE(std::isnan(jsValueToNumber(ctx, evalValue("NaN"))));
  // Here undefined reads 0 while a real NaN stays NaN, so the two lines together separate this
  // conversion from jsValueToFiniteNumber, which turns both into 0, and from
  // jsValueToScriptNumber, which turns both into NaN.
  EXPECT_EQ(jsValueToNumber(ctx, evalValue("undefined")), 0) << "undefined reads 0, not NaN";
}

// As the script's Number(): what drawing calls read, so that the direct
// road and the GL batch (a Float32Array store) agree on a missing number.
TEST_F(ValueLayer, ScriptNumbersReadUndefinedAndMissingAsNaN) {
  EXPECT_TRUE(std::isnan(jsValueToScriptNumber(ctx, evalValue("undefined"))));
  // A null reference stands for an argument the script did not pass and must read like undefined.
  // Script null is a different value and reads 0, as the table below shows.
  EXPECT_TRUE(std::isnan(jsValueToScriptNumber(ctx, nullptr)));
  EXPECT_TRUE(std::isnan(jsValueToScriptNumber(ctx, evalValue("'ten'"))));
  const std::pair<const char*, double> numbers[] = {{"null", 0}, {"false", 0}, {"true", 1}, {"0", 0},
                                                    {"-0", 0},   {"'3.5'", 3.5}, {"''", 0}, {"-2", -2}};
  for (const auto& [source, number] : numbers) {
    EXPECT_EQ(jsValueToScriptNumber(ctx, evalValue(source)), number) << source;
  }
}

TEST_F(ValueLayer, MissingArgumentsReadAsZeroFalseAndUndefinedText) {
  // Count 0 comes with a null argument pointer, so an accessor must compare its index with the
  // count before it touches the array; index 3 below would otherwise read through null.
  ScriptArgs args(ctx, 0, nullptr);
  EXPECT_EQ(args[3], nullptr);
  EXPECT_EQ(args.toInt(0), 0);
  EXPECT_EQ(args.toUInt(1), 0u);
  EXPECT_EQ(args.toNumber(2), 0);
  EXPECT_FALSE(args.toBool(0));
  EXPECT_EQ(args.toString(0), "undefined");
  EXPECT_FALSE(args.isObject(0));
  EXPECT_EQ(args.toCoreObject(0), nullptr);
  // The answer for a missing value depends on the question: its type is null, yet its text,
  // checked above, is "undefined". Callers that branch on the type must not expect
  // kJSTypeUndefined here.
  EXPECT_EQ(jsValueGetType(ctx, nullptr), kJSTypeNull);
}

TEST_F(ValueLayer, TypesAnswerWithoutTheEngineForImmediates) {
  EXPECT_EQ(jsValueGetType(ctx, evalValue("1.5")), kJSTypeNumber);
  EXPECT_EQ(jsValueGetType(ctx, evalValue("null")), kJSTypeNull);
  EXPECT_EQ(jsValueGetType(ctx, evalValue("undefined")), kJSTypeUndefined);
  EXPECT_EQ(jsValueGetType(ctx, evalValue("false")), kJSTypeBoolean);
  EXPECT_EQ(jsValueGetType(ctx, evalValue("'s'")), kJSTypeString);
  EXPECT_EQ(jsValueGetType(ctx, evalValue("({})")), kJSTypeObject);
  EXPECT_FALSE(jsValueIsObject(ctx, evalValue("'s'")));
  EXPECT_TRUE(jsValueIsObject(ctx, evalValue("[]")));
}

TEST_F(ValueLayer, StringsRoundTripIncludingNulAndNonAscii) {
  // The length is given because the text holds a NUL, at which the constructor from a plain C
  // string would stop. The 12 bytes are four single ones, three for the CJK character, one space
  // and four for the emoji.
  const std::string text("a\0b \xe4\xb8\xad \xf0\x9f\x98\x80", 12);
  JSValueRef v = stdStringToJSValue(ctx, text);
  EXPECT_EQ(jsValueToString(ctx, v), text);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  global.setProperty("s", v);
  EXPECT_EQ(eval("s.length"), "8");  // a, NUL, b, space, CJK, space, surrogate pair
  EXPECT_EQ(jsValueToString(ctx, nullptr), "undefined");
  // A null string gives empty text, unlike a null value in the line above, which gives
  // "undefined".
  EXPECT_EQ(jsStringToUtf8(nullptr), "");
}

// A name cut in the middle of an emoji by substr reaches native code whole,
// its lone half as U+FFFD, whichever way the text is read.
TEST_F(ValueLayer, ALoneSurrogateReachesNativeCodeAsAReplacementAndTheRestIsKept) {
  // The literal is split because a hex escape takes as many hex digits as follow it: C and D would
  // be read as part of \xBD if they stood in the same literal.
  const std::string expected = "AB\xEF\xBF\xBD" "CD";
  JSValueRef v = evalValue("'AB\\udc00CD'");
  EXPECT_EQ(jsValueToString(ctx, v), expected);
  // The second road to the text goes through a ScriptValue that holds converted bytes; both roads
  // have to replace the lone half in the same way.
  EXPECT_EQ(ContextValue(ctx, v).toScriptValue().toString(), expected);
  EXPECT_EQ(jsValueToString(ctx, evalValue("'\\ud83d\\ude00'.substr(0, 1) + '!'")), "\xEF\xBF\xBD!");
}

// ---- ScriptValue ------------------------------------------------------------

TEST(ScriptValueTest, TextsOfEachKind) {
  EXPECT_EQ(ScriptValue().toString(), "undefined");
  // Numbers are written with six decimals, not as a script would print them, so this text is
  // unsuitable where script formatting is expected.
  EXPECT_EQ(ScriptValue::number(1).toString(), "1.000000");
  EXPECT_EQ(ScriptValue::boolean(true).toString(), "true");
  EXPECT_EQ(ScriptValue::fromCString("hi").toString(), "hi");
  EXPECT_EQ(ScriptValue::fromObject(nullptr).toString(), "null");
  // An interned value carries an index and no bytes, so its native text is empty. The name appears
  // once the value is converted with scriptValueToJSValue, as a later test does with
  // kNameOnSuccess.
  EXPECT_EQ(ScriptValue::interned(3).toString(), "");
}

TEST(ScriptValueTest, NumbersAndBoolsFromEachKind) {
  // The number at the start of the text is read and the rest ignored. This differs from the
  // script-side conversions, where a text that is not wholly a number, such as 'ten', counts as
  // NaN.
  EXPECT_EQ(ScriptValue::fromCString("2.5x").toNumber(), 2.5);
  // A native boolean does not convert to a number, while jsValueToNumber and its kin read the
  // script's true as 1. Code that moves from one layer to the other has to mind the difference.
  EXPECT_EQ(ScriptValue::boolean(true).toNumber(), 0);
  EXPECT_TRUE(ScriptValue::number(-1).toBool());
  EXPECT_FALSE(ScriptValue::number(0).toBool());
  EXPECT_FALSE(ScriptValue::fromCString("true").toBool()) << "a string gives false";
  EXPECT_FALSE(ScriptValue::fromObject(nullptr).toBool());
  const int32_t words[2] = {1, 2};
  EXPECT_TRUE(ScriptValue::fromTypedArray(kScriptInt32Array, words, 8).toBool());
  // For arrays the truth value depends on the length: the same block gives true with 8 bytes and
  // false with 0.
  EXPECT_FALSE(ScriptValue::fromTypedArray(kScriptInt32Array, words, 0).toBool());
}

TEST(ScriptValueTest, NullTextIsScriptNull) {
  ScriptValue v = ScriptValue::fromCString(nullptr);
  // A null C string becomes an object value holding a null pointer, the form that converts to
  // script null. Code that meets kind kScriptObject must therefore check object() before it uses
  // the pointer.
  EXPECT_EQ(v.kind(), kScriptObject);
  EXPECT_EQ(v.object(), nullptr);
}

TEST(ScriptValueTest, BorrowedStringIsNeverFreed) {
  // The bytes live on the stack: freeing them (the value's own destruction,
  // or a move's) would be caught by the address sanitizer.
  char bytes[] = "borrowed";
  {
    // The last argument asks for borrowing, so stringData() is the very address of the local array
    // and no copy is made.
    ScriptValue v = ScriptValue::fromString(bytes, 8, true);
    EXPECT_TRUE(v.isBorrowed());
    EXPECT_EQ(v.stringData(), bytes);
    ScriptValue moved = std::move(v);
    ScriptValue assigned;
    // Both kinds of move are exercised, construction and then assignment. The borrowed mark has to
    // travel with the pointer, since a value that lost it on the way would free stack memory when
    // destroyed.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.stringView(), "borrowed");
  }
  EXPECT_STREQ(bytes, "borrowed");
}

TEST(ScriptValueTest, CopiedStringOwnsItsBytes) {
  std::string source = "copy me";
  ScriptValue v = ScriptValue::fromString(source);
  // Changing the source after the value was made shows that the bytes were copied; a value that
  // shared them would read "Xopy me".
  source[0] = 'X';
  EXPECT_EQ(v.stringView(), "copy me");
  // A NUL follows the counted bytes, so the data can be handed to functions that take a C string.
  // The count itself leaves it out.
  EXPECT_EQ(v.stringData()[v.count()], '\0');
}

TEST(ScriptValueTest, TypedArrayCountIsTheElementCount) {
  struct Case {
    uint32_t kind;
    // Sizes go in as bytes and come back as elements: 16 bytes are 4 elements of Int32 but 2 of
    // Float64, and 6 bytes are 3 of Uint16. An ArrayBuffer counts single bytes.
    uint64_t bytes;
    uint32_t count;
  } cases[] = {
      {kScriptInt32Array, 16, 4},  {kScriptFloat64Array, 16, 2}, {kScriptUint16Array, 6, 3},
      {kScriptArrayBuffer, 5, 5},  {kScriptInt8Array, 0, 0},
  };
  uint8_t block[16] = {};
  for (const auto& c : cases) {
    ScriptValue v = ScriptValue::fromTypedArray(c.kind, block, c.bytes);
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(v.count(), c.count);
    EXPECT_TRUE(v.flags() & kScriptFlagArrayMade);
    EXPECT_EQ(v.byteLength(), uint64_t(c.count) * scriptKindElementSize(c.kind));
    // A length of 0 gives a null data pointer although a valid block was passed, so callers must
    // go by the count before they read. The kind and the array-made flag are still set.
    if (c.bytes == 0) {
      EXPECT_EQ(v.arrayData(), nullptr);
    } else {
      EXPECT_NE(v.arrayData(), static_cast<void*>(block)) << "copied";
    }
  }
}

TEST(ScriptValueTest, AdoptedBlocksAreFreedByTheValue) {
  // Under the leak checker a lost block fails the run.
  void* block = std::malloc(32);
  std::memset(block, 1, 32);
  { ScriptValue v = ScriptValue::fromTypedArray(kScriptFloat32Array, block, 32, true); }
  // An adopted block of length 0 still belongs to the value and must be freed, although an array
  // of that length has no elements to reach it by.
  void* none = std::malloc(4);
  { ScriptValue v = ScriptValue::fromTypedArray(kScriptFloat32Array, none, 0, true); }
}

// ---- Conversions with the engine ------------------------------------------

namespace {
// A native object counting its live instances; scripts get no wrapper.
struct Plain : CoreObject {
  static inline int live = 0;
  Plain() { ++live; }
  ~Plain() override { --live; }
};

// One whose class makes wrappers at hand-out.
JSClassRef gadgetClass() {
  // The static makes the class once, at the first call, so the wrappers of different gadgets share
  // one JSClassRef.
  static JSClassRef cls = createScriptClass("Gadget", nullptr, nullptr, nullptr);
  return cls;
}
struct Gadget : CoreObject {
  static inline int live = 0;
  Gadget() { ++live; }
  ~Gadget() override { --live; }
  // Overrides the hook that gives a native object its script side. The objects in the array tests
  // below get their wrappers this way when the arrays are converted, with no explicit
  // createWrapper call in the tests.
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, gadgetClass(), this); }
};
}  // namespace

TEST_F(ValueLayer, ScriptValuesBecomeScriptValuesOfTheirKind) {
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  struct Case {
    ScriptValue value;
    const char* check;
  };
  Case cases[] = {
      {ScriptValue::number(2.5), "v === 2.5"},
      {ScriptValue::boolean(false), "v === false"},
      {ScriptValue::fromCString("a\"b"), "v === 'a\"b'"},
      {ScriptValue::fromCString(nullptr), "v === null"},
      {ScriptValue::interned(kNameOnSuccess), "v === 'onSuccess'"},
      {ScriptValue(), "v === undefined"},
      {ScriptValue::raw(evalValue("({k: 3})")), "v.k === 3"},
  };
  for (auto& c : cases) {
    // The value goes in as a global and the script compares it with ===, so a wrong type fails as
    // well as a wrong content. Passing it as a property also keeps the quote in a"b out of any
    // source text that would need escaping.
    global.setProperty("v", scriptValueToJSValue(ctx, c.value));
    EXPECT_EQ(eval(c.check), "true") << c.check;
  }
}

TEST_F(ValueLayer, Int32ArrayValueBecomesAScriptInt32Array) {
  // -2 shows that the sign survives, and 400000 does not fit into 16 bits, so a wrong element
  // width would show up in the joined text.
  const int32_t words[4] = {1, -2, 3, 400000};
  ScriptValue v = ScriptValue::fromTypedArray(kScriptInt32Array, words, sizeof words);
  ASSERT_EQ(v.count(), 4u);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  global.setProperty("a", scriptValueToJSValue(ctx, v));
  // The && chain yields the joined text when both checks before it hold and "false" otherwise, so
  // one comparison covers type, length and content.
  EXPECT_EQ(eval("a instanceof Int32Array && a.length === 4 && a.join(',')"), "1,-2,3,400000");
  // The script array has its own copy: the value may go.
  v = ScriptValue();
  EXPECT_EQ(eval("a[3]"), "400000");
}

TEST_F(ValueLayer, BorrowedTypedArrayIsAViewOfNativeBytes) {
  // Static because the script array refers to these bytes directly: they have to outlive the
  // array, which goes when the collector takes it and not when the value v does.
  static float shared[3] = {1, 2, 3};
  ScriptValue v = ScriptValue::borrowedTypedArray(kScriptFloat32Array, shared, sizeof shared);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  global.setProperty("f", scriptValueToJSValue(ctx, v));
  eval("f[1] = 20");
  EXPECT_EQ(shared[1], 20.0f);
  // Dropping the last script reference and collecting while the engine is alive lets the view be
  // finalised within the test. The native bytes were lent, so this must not free them; doing so on
  // static storage would be an error.
  global.setProperty("f", JSValueMakeNull(ctx));
  collect();
}

TEST_F(ValueLayer, RequestedTypedArrayKindMustMatch) {
  // 300 is clamped to 255 when the array is made, hence the 255 read below. A clamped array counts
  // as a match for kScriptUint8Array, as the element layout is the same.
  JSValueRef clamped = evalValue("new Uint8ClampedArray([1, 2, 300])");
  ScriptValue bytes = ContextValue(ctx, clamped).toScriptValueAs(kScriptUint8Array);
  ASSERT_EQ(bytes.kind(), kScriptUint8Array);
  EXPECT_EQ(bytes.count(), 3u);
  EXPECT_TRUE(bytes.isBorrowed()) << "zero-copy on the native interface";
  EXPECT_EQ(static_cast<uint8_t*>(bytes.arrayData())[2], 255);

  JSValueRef floats = evalValue("new Float32Array(4)");
  // A mismatch is not converted element by element. The result carries the kind that was asked for
  // with count 0 and a null pointer, so callers detect the failure by the count and not by the
  // kind.
  ScriptValue ints = ContextValue(ctx, floats).toScriptValueAs(kScriptInt32Array);
  EXPECT_EQ(ints.kind(), kScriptInt32Array);
  EXPECT_EQ(ints.count(), 0u);
  EXPECT_EQ(ints.arrayData(), nullptr);

  ScriptValue fromNumber = ContextValue(ctx, makeJSNumber(3)).toScriptValueAs(kScriptFloat32Array);
  EXPECT_EQ(fromNumber.kind(), kScriptFloat32Array);
  EXPECT_EQ(fromNumber.count(), 0u);

  JSValueRef buffer = evalValue("new ArrayBuffer(6)");
  ScriptValue raw = ContextValue(ctx, buffer).toScriptValueAs(kScriptArrayBuffer);
  EXPECT_EQ(raw.kind(), kScriptArrayBuffer);
  EXPECT_EQ(raw.count(), 6u);
}

TEST_F(ValueLayer, AutoConversionFollowsTheScriptType) {
  struct Case {
    // Plain arrays and functions come out as kScriptObject, as does null. An array of wrappers
    // becomes a kScriptObjectArray when the caller asks for it through toScriptValueAs, which the
    // next test does.
    const char* source;
    uint32_t kind;
  } cases[] = {
      {"undefined", kScriptNone}, {"null", kScriptObject},         {"true", kScriptBool},
      {"NaN", kScriptNumber},     {"'x'", kScriptString},          {"({})", kScriptObject},
      {"[1]", kScriptObject},     {"new Int16Array(2)", kScriptInt16Array},
      {"(function(){})", kScriptObject},
  };
  for (const auto& c : cases) {
    ScriptValue v = ContextValue(ctx, evalValue(std::string("(") + c.source + ")")).toScriptValue();
    EXPECT_EQ(v.kind(), c.kind) << c.source;
  }
  ScriptValue nan = ContextValue(ctx, evalValue("NaN")).toScriptValue();
  EXPECT_EQ(nan.numberValue(), 0) << "NaN becomes 0";
}

TEST_F(ValueLayer, ObjectArrayBecomesAnArrayOfWrappersAndReleasesItsReferences) {
  // The reference counts below start here with 1 for the creator. The list raises it to 2, the
  // wrapper and the pending entry to 4, the end of the list lowers it to 3, and the release at the
  // end of the creator's use leaves 2.
  CoreObject* gadgets[3] = {new Gadget, new Gadget, new Gadget};
  {
    ScriptValue list = ScriptValue::fromObjectArray(gadgets, 3);
    for (CoreObject* g : gadgets) EXPECT_EQ(g->refCount(), 2);
    ContextValue global(ctx, JSContextGetGlobalObject(ctx));
    global.setProperty("list", scriptValueToJSValue(ctx, list));
    EXPECT_EQ(eval("list.length"), "3");
    EXPECT_EQ(eval("list.every(function (g) { return g instanceof Object; })"), "true");
    // Each now has a wrapper (one reference) and a pending-wrapper entry
    // (another) besides the creator's and the list's.
    for (CoreObject* g : gadgets) EXPECT_EQ(g->refCount(), 4);
  }
  for (CoreObject* g : gadgets) EXPECT_EQ(g->refCount(), 3) << "the list released its reference";
  // After this the test holds no reference of its own. The pointers stay valid for the comparisons
  // below because the wrappers, still reachable through the global list, keep the natives alive.
  for (CoreObject* g : gadgets) g->release();
  // Script-side objects: back to the array of wrappers through the value
  // layer gives the same natives.
  ScriptValue back = ContextValue(ctx, evalValue("list")).toScriptValueAs(kScriptObjectArray);
  ASSERT_EQ(back.count(), 3u);
  EXPECT_EQ(back.objects()[0], gadgets[0]);
  // An object with a length property but no array nature is refused, so the conversion does not go
  // by length alone.
  ScriptValue notArray = ContextValue(ctx, evalValue("({length: 2})")).toScriptValueAs(kScriptObjectArray);
  EXPECT_EQ(notArray.count(), 0u);
}

TEST_F(ValueLayer, ObjectNumberArrayInterleavesAndReleases) {
  Gadget* a = new Gadget;
  Gadget* b = new Gadget;
  // makeObjectNumberArray gives up one reference per object, so the test adds one beforehand to
  // keep its own. The count runs 1, then 2 here, then plus wrapper and pending entry, minus the
  // consumed one, which is the 3 checked below.
  a->retain();
  b->retain();  // the references the call consumes
  CoreObject* objects[2] = {a, b};
  const double numbers[2] = {1.5, -2};
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  global.setProperty("pairs", makeObjectNumberArray(ctx, 2, objects, numbers));
  // Objects and numbers alternate, so two pairs make four elements and number i stands at index 2
  // * i + 1: 1.5 at 1 and -2 at 3.
  EXPECT_EQ(eval("pairs.length + ':' + pairs[1] + ':' + pairs[3]"), "4:1.5:-2");
  EXPECT_EQ(a->refCount(), 3);  // creator, wrapper, pending entry
  a->release();
  b->release();
}

TEST_F(ValueLayer, PropertiesOfAnObjectInOrder) {
  std::vector<std::pair<std::string, ScriptValue>> list;
  list.emplace_back("stale", ScriptValue::number(1));
  // The stale entry tells the two outcomes apart: a non-object leaves it in place, while the
  // object below replaces the whole list, giving 3 entries and not 4.
  getObjectProperties(ctx, evalValue("'not an object'"), list);
  ASSERT_EQ(list.size(), 1u) << "a non-object leaves the list as it was";
  // The keys are deliberately out of alphabetical order, so the checks prove that the order of
  // creation is kept.
  getObjectProperties(ctx, evalValue("({b: 1, a: 'x', c: null})"), list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].first, "b");
  EXPECT_EQ(list[0].second.numberValue(), 1);
  EXPECT_EQ(list[1].second.toString(), "x");
  EXPECT_EQ(list[2].second.kind(), kScriptObject);
}

TEST_F(ValueLayer, FailingPropertyAccessReturnsEmptyAndDoesNotThrow) {
  // Both accessors throw, so reading and writing each meet a script exception that the value layer
  // has to absorb.
  JSValueRef object = evalValue(
      "({ get bad() { throw new Error('no'); }, set bad(v) { throw new Error('no'); } })");
  ContextValue o(ctx, object);
  EXPECT_TRUE(o.getProperty("bad").isNull());
  o.setProperty("bad", makeJSNumber(1));  // printed, not thrown
  EXPECT_TRUE(ContextValue(ctx, makeJSNumber(1)).getProperty("x").isNull());
  JSValueRef cyclic = evalValue("var c = {}; c.c = c; c");
  JSValueRef exception = nullptr;
  // A cyclic object makes JSON conversion raise. The empty text alone does not say why, so a
  // caller that needs to know passes the exception pointer, which is then filled.
  EXPECT_EQ(ContextValue(ctx, cyclic).toJSON(&exception), "");
  EXPECT_NE(exception, nullptr);
  EXPECT_EQ(ContextValue(ctx, evalValue("({a: [1, 'x']})")).toJSON(), "{\"a\":[1,\"x\"]}");
}

TEST_F(ValueLayer, StringArrayOfTexts) {
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  global.setProperty("names", makeStringArray(ctx, {"a", "b\"c", ""}));
  // JSON text shows the element borders, the escaped quote and the empty last element exactly,
  // where a plain join would blur them.
  EXPECT_EQ(eval("JSON.stringify(names)"), "[\"a\",\"b\\\"c\",\"\"]");
}

// ---- Class constructors ---------------------------------------------------

// Interface objects answer as the browser's do: functions named after the
// class, `new` refused with a TypeError, a plain call refused too, and
// `instanceof` and `prototype.constructor` linking class and instances.
TEST_F(ValueLayer, ClassWithoutConstructorIsAnInterfaceObjectThatRefusesNew) {
  static JSClassRef cls = createScriptClass("Sealed", nullptr, nullptr, nullptr);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  ClassConstructor ctor(ctx, global.object(), cls, "Sealed", rejectConstructor);
  // The instance is made straight from the class through the C interface, past the constructor,
  // which refuses. It is what the instanceof and prototype checks below work on.
  global.setProperty("sealedThing", JSObjectMake(ctx, cls, nullptr));
  // The throwing cases catch the error in the script and join its type check and message into one
  // text, so both are compared at once. An object whose prototype is an instance also passes
  // instanceof, and constructor must not turn up among the enumerable keys.
  const std::pair<const char*, const char*> cases[] = {
      {"typeof Sealed", "function"},
      {"Sealed.name", "Sealed"},
      {"Sealed instanceof Function", "true"},
      {"try { new Sealed(); 'made' } catch (e) { [e instanceof TypeError, e.message].join() }",
       "true,Failed to construct 'Sealed': Illegal constructor"},
      {"try { Sealed(); 'called' } catch (e) { [e instanceof TypeError, e.message].join() }",
       "true,Failed to construct 'Sealed': Please use the 'new' operator, this DOM object constructor cannot be "
       "called as a function."},
      {"sealedThing instanceof Sealed", "true"},
      {"({}) instanceof Sealed", "false"},
      {"Object.create(sealedThing) instanceof Sealed", "true"},
      {"1 instanceof Sealed", "false"},
      {"Object.getPrototypeOf(sealedThing) === Sealed.prototype", "true"},
      {"Sealed.prototype.constructor === Sealed", "true"},
      {"Object.keys(Sealed.prototype).indexOf('constructor')", "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.first), c.second) << c.first;
}

TEST_F(ValueLayer, ClassWithAConstructorMakesItsInstancesWithNew) {
  // Static for a second reason as well: the constructor callback is a plain C function pointer, so
  // the lambda cannot capture, and a static is reachable without capture.
  static JSClassRef cls = createScriptClass("Made", nullptr, nullptr, nullptr);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  ClassConstructor ctor(ctx, global.object(), cls, "Made",
                        [](JSContextRef c, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
                          return JSObjectMake(c, cls, nullptr);
                        });
  EXPECT_EQ(eval("var m = new Made(); [typeof Made, m instanceof Made, typeof m].join()"), "function,true,object");
}

TEST_F(ValueLayer, ConstructorWithStaticFunctions) {
  static JSClassRef cls = createScriptClass("Maker", nullptr, nullptr, nullptr);
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  ClassConstructor ctor(ctx, global.object(), cls, "Maker",
                        [](JSContextRef c, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
                          Gadget* g = new Gadget;
                          CoreObject::createWrapper(c, cls, g);
                          JSObjectRef w = g->jsObject();
                          // The order matters: the creator's reference has to last until the
                          // wrapper exists and has been read from the object. Released before
                          // createWrapper, the count would reach 0 and the gadget would be gone.
                          g->release();  // the wrapper keeps it
                          return w;
                        });
  const ContextValue::FunctionSpec statics[] = {
      {"answer", [](JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                    JSValueRef*) { return makeJSNumber(42); }}};
  ctor.defineFunctions(statics, 1);
  EXPECT_EQ(eval("Maker.answer()"), "42");
  EXPECT_EQ(eval("new Maker() instanceof Maker"), "true");
}

// ---- Typed arrays and holders ---------------------------------------------

TEST_F(ValueLayer, TypedArrayArgSeesTheViewAtItsOffset) {
  // The view covers bytes 3 to 6 of the buffer. Its first element is 3, so a holder that ignored
  // the offset and pointed at the start of the buffer would read 0.
  JSValueRef view = evalValue(
      "var buf = new Uint8Array([0, 1, 2, 3, 4, 5, 6, 7]).buffer; new Uint8Array(buf, 3, 4)");
  TypedArrayArg arg(ctx, view);
  ASSERT_EQ(arg.byteLength, 4u);
  EXPECT_EQ(arg.element, kElementUint8);
  EXPECT_EQ(arg.ownsCopy, 0);
  EXPECT_EQ(static_cast<uint8_t*>(arg.data)[0], 3);
  static_cast<uint8_t*>(arg.data)[0] = 99;
  EXPECT_EQ(eval("new Uint8Array(buf)[3]"), "99") << "zero-copy";

  // A bare ArrayBuffer has its own element tag, kElementBytes, apart from kElementUint8, while
  // plain arrays and texts give kElementNone and no bytes; they need the list functions tested
  // next.
  struct Case {
    const char* source;
    uint8_t element;
    uint64_t bytes;
  } cases[] = {
      {"new Int16Array(3)", kElementInt16, 6},   {"new Uint8ClampedArray(2)", kElementUint8, 2},
      {"new Float64Array(1)", kElementFloat64, 8}, {"new ArrayBuffer(5)", kElementBytes, 5},
      {"[1, 2]", kElementNone, 0},                 {"'text'", kElementNone, 0},
  };
  for (const auto& c : cases) {
    TypedArrayArg a(ctx, evalValue(std::string("(") + c.source + ")"));
    EXPECT_EQ(a.element, c.element) << c.source;
    EXPECT_EQ(a.byteLength, c.bytes) << c.source;
  }
  TypedArrayArg missing(ctx, nullptr);
  EXPECT_TRUE(missing.empty());
}

TEST_F(ValueLayer, ListsBecomeInt32AndFloat32Blocks) {
  // A plain list is converted into a block the holder owns, hence ownsCopy 1. Elements are
  // truncated, so 2.7 gives 2, and those without a numeric value, NaN and 'x', become 0 without
  // shortening the list.
  TypedArrayArg ints = TypedArrayArg::fromInt32List(ctx, evalValue("[1, 2.7, NaN, -4, 'x']"));
  ASSERT_EQ(ints.elementCount(), 5u);
  EXPECT_EQ(ints.ownsCopy, 1);
  const int32_t* i = static_cast<int32_t*>(ints.data);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], 2);
  EXPECT_EQ(i[2], 0);
  EXPECT_EQ(i[3], -4);
  EXPECT_EQ(i[4], 0);

  TypedArrayArg floats = TypedArrayArg::fromFloat32List(ctx, evalValue("[0.5, NaN]"));
  ASSERT_EQ(floats.elementCount(), 2u);
  EXPECT_EQ(static_cast<float*>(floats.data)[0], 0.5f);
  // NaN becomes 0 here too, although a float could hold it.
  EXPECT_EQ(static_cast<float*>(floats.data)[1], 0.0f);

  TypedArrayArg same = TypedArrayArg::fromFloat32List(ctx, evalValue("new Float32Array([3])"));
  // An array that already has the right element type is used in place with no copy, so the holder
  // then depends on the script's own memory.
  EXPECT_EQ(same.ownsCopy, 0);
  // A typed array of another element type gives an empty holder; it is not converted as a plain
  // list would be.
  EXPECT_TRUE(TypedArrayArg::fromInt32List(ctx, evalValue("new Float32Array(2)")).empty());
  EXPECT_TRUE(TypedArrayArg::fromInt32List(ctx, evalValue("({length: 3})")).empty());
}

TEST_F(ValueLayer, ByteArrayOutputWritesBackIntoPlainArrays) {
  JSValueRef plain = evalValue("var plain = [9, 9, 9]; plain");
  {
    // The inner scope matters: a plain array has no bytes to point at, so the holder works on its
    // own block and writes it back when it is destroyed. Reading the array before the closing
    // brace would still show the old 9s.
    ByteArrayOutput out(ctx, plain);
    ASSERT_EQ(out.byteLength, 3u);
    EXPECT_TRUE(out.plainArray);
    // The old elements are not loaded into the block, so an index the native code leaves alone
    // ends up as 0 and not as its former value; the middle element turns from 9 into 0.
    EXPECT_EQ(out.data[0], 0) << "a zeroed block";
    out.data[0] = 7;
    out.data[2] = 255;
  }
  EXPECT_EQ(eval("plain.join(',')"), "7,0,255");

  JSValueRef typed = evalValue("var typed = new Uint8Array(2); typed");
  {
    ByteArrayOutput out(ctx, typed);
    ASSERT_EQ(out.byteLength, 2u);
    EXPECT_FALSE(out.plainArray);
    // With a Uint8Array the write lands in the script's memory at once, and there is nothing to
    // copy back at the end of the scope.
    out.data[1] = 5;
  }
  EXPECT_EQ(eval("typed[1]"), "5");

  ByteArrayOutput wrongKind(ctx, evalValue("new Int32Array(2)"));
  EXPECT_EQ(wrongKind.data, nullptr);
  // A script array claiming billions of elements gets no block at all.
  ByteArrayOutput huge(ctx, evalValue("var h = []; h.length = 4000000000; h"));
  // Setting length costs the script next to nothing, but a block to match would need 4 GB. The
  // holder reports null and length 0 together, so a loop over byteLength does not touch the
  // pointer.
  EXPECT_EQ(huge.data, nullptr);
  EXPECT_EQ(huge.byteLength, 0u);
}

TEST_F(ValueLayer, TypedArrayOutputIsZeroCopy) {
  JSValueRef words = evalValue("var words = new Int32Array(2); words");
  {
    TypedArrayOutput out(ctx, words);
    // The size is in bytes, two elements of four, while the write below indexes by element after
    // the cast.
    ASSERT_EQ(out.byteLength, 8u);
    EXPECT_EQ(out.element, kElementInt32);
    static_cast<int32_t*>(out.data)[1] = -5;
  }
  EXPECT_EQ(eval("words[1]"), "-5");
}

TEST_F(ValueLayer, MakeTypedArrayCopiesOrBorrows) {
  uint16_t halves[2] = {1, 65535};
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  // The last argument counts bytes, so 4 means two 16-bit elements. The change to halves[0] after
  // the call must not reach the script, which still reads 1.
  global.setProperty("h", makeTypedArray(ctx, kJSTypedArrayTypeUint16Array, halves, 4));
  halves[0] = 2;
  EXPECT_EQ(eval("h[0] + ',' + h[1]"), "1,65535");
  // A null pointer is allowed with length 0 and gives a real, empty script array.
  global.setProperty("empty", makeTypedArray(ctx, kJSTypedArrayTypeFloat32Array, nullptr, 0));
  EXPECT_EQ(eval("empty.length"), "0");
  global.setProperty("ab", makeTypedArray(ctx, kJSTypedArrayTypeArrayBuffer, halves, 4));
  EXPECT_EQ(eval("ab instanceof ArrayBuffer && ab.byteLength"), "4");
  // Without an array type the result is a null reference and not script null, so callers must
  // check it before passing it on.
  EXPECT_EQ(makeTypedArray(ctx, kJSTypedArrayTypeNone, halves, 4), nullptr);
}

TEST_F(ValueLayer, WritesBytesIntoAnExistingArrayWithinItsLength) {
  JSValueRef view = evalValue("var whole = new Uint8Array(6); new Uint8Array(whole.buffer, 2, 3)");
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  // Five bytes are offered but the view has room for three, at bytes 2 to 4 of the buffer. The
  // return value is the number written, and byte 5 staying 0 in the next check shows that the
  // buffer behind the view was not overrun.
  EXPECT_EQ(writeTypedArrayBytes(ctx, view, bytes, 5), 3u) << "never beyond the view";
  EXPECT_EQ(eval("whole.join(',')"), "0,0,1,2,3,0");
  EXPECT_EQ(writeTypedArrayBytes(ctx, evalValue("[1, 2]"), bytes, 2), 0u);
}

// ---- Exception texts ------------------------------------------------------

TEST_F(ValueLayer, SyntaxErrorLocationAndStackLines) {
  // A plain object stands in for the error, so that location and stack are fixed. The text is
  // built in order: the object's own string, then url:line:column for the syntax error, then one
  // indented line for each stack line.
  JSValueRef e = evalValue(
      "({ name: 'SyntaxError', sourceURL: 'a.js', line: 3, column: 7,"
      "   stack: 'f@a.js:1:2\\nglobal code',"
      "   toString: function () { return 'SyntaxError: bad'; } })");
  EXPECT_EQ(exceptionText(ctx, e),
            "SyntaxError: bad\na.js:3:7\n    at f (a.js:1:2)\n    at global code\n");
  JSValueRef noWhere = evalValue(
      "({ name: 'SyntaxError', sourceURL: '', line: 0, column: 0, stack: '',"
      "   toString: function () { return 'SyntaxError: x'; } })");
  EXPECT_EQ(exceptionText(ctx, noWhere), "SyntaxError: x\n");
  EXPECT_EQ(exceptionText(ctx, evalValue("'plain'")), "plain\n");
}

TEST_F(ValueLayer, RealSyntaxErrorCarriesUrlAndLine) {
  JSStringRef source = JSStringCreateWithUTF8CString("var a = 1;\nvar b = 2;\nvar = ;");
  JSStringRef url = JSStringCreateWithUTF8CString("a.js");
  JSValueRef exception = nullptr;
  // Calls the C interface directly to get the raw exception value. The starting line is 1 and the
  // fault stands on the third line of the source, hence the 3 expected in the location.
  JSEvaluateScript(ctx, source, nullptr, url, 1, &exception);
  JSStringRelease(source);
  JSStringRelease(url);
  ASSERT_NE(exception, nullptr);
  const std::string text = exceptionText(ctx, exception);
  // rfind with position 0 can match at the start alone, so this is a test for a prefix. The column
  // is left open below, as the engine decides it.
  EXPECT_EQ(text.rfind("SyntaxError", 0), 0u) << text;
  EXPECT_NE(text.find("\na.js:3:"), std::string::npos) << text;
}

TEST(StackLines, FunctionAndLocationAreSplitAtTheFirstAt) {
  struct Case {
    const char* line;
    const char* text;
  } cases[] = {
      {"f@a.js:1:2", "    at f (a.js:1:2)\n"},
      {"@a.js:1:2", "    at  (a.js:1:2)\n"},
      {"global code", "    at global code\n"},
      {"g@http://x/a@b.js:4:5", "    at g (http://x/a@b.js:4:5)\n"},
  };
  for (const auto& c : cases) {
    StringBuffer buffer;
    appendStackLine(buffer, c.line);
    EXPECT_EQ(buffer.str(), c.text);
  }
}

TEST_F(ValueLayer, ExceptionWhoseTextRaisesStillGivesAText) {
  JSValueRef e = evalValue("({ toString: function () { throw new Error('again'); } })");
  const std::string text = exceptionText(ctx, e);
  EXPECT_EQ(text, "\n");
}

TEST_F(ValueLayer, StackTextSkipsItsFirstLines) {
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  static std::string captured;
  const ContextValue::FunctionSpec probe[] = {
      {"probe", [](JSContextRef c, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                   JSValueRef*) {
         StringBuffer buffer;
         writeStackText(c, buffer, 0);
         captured = buffer.str();
         return JSValueMakeUndefined(c);
       }}};
  global.defineFunctions(probe, 1);
  eval("function outer() { probe(); }\nouter();", "s.js");
  EXPECT_NE(captured.find("    at outer (s.js:1:"), std::string::npos) << captured;
}
