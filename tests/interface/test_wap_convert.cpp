// The conversion entry point: buffer contract, argument handling, and pages
// of extreme shapes.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>

#include "interface/quillmark.h"
#include "tests/interface/convert_helpers.h"
#include "transform/wmlc_encoder.h"

namespace quillmark {
namespace {

using testing::Convert;
using testing::ConvertWithCapacity;
using testing::SmallestCapacity;

// A page of `count` paragraphs, each a numbered word.
std::string NumberedParagraphs(int count) {
  std::string page;
  // Numbering from 100000 gives every word exactly six digits, so one word's text never begins
  // another's, and every word starts with "word1", which the count further down relies on.
  for (int i = 0; i < count; ++i) page += "<p>word" + std::to_string(100000 + i) + "</p>";
  return page;
}

TEST(BufferContract, ExactCapacityFitsAndOneLessDoesNot) {
  // A deck of a few bytes, and one of many times the pieces that decks are
  // written in, which go to the buffer one after another.
  struct Case {
    std::string page;
    int words;  // numbered words in it
  };
  // The first case has no numbered words, so its order and count checks pass trivially; the second
  // has 8000 paragraphs, enough that the deck is written to the buffer in many pieces.
  for (const Case& c : {Case{"<p>Hello <b>world</b></p>", 0}, Case{NumberedParagraphs(8000), 8000}}) {
    const std::string& page = c.page;
    // The one-less call at the end of the loop checks that this is the least capacity that
    // succeeds.
    const int32_t needed = SmallestCapacity(page);
    const auto fits = ConvertWithCapacity(page, needed);
    ASSERT_GT(fits.result, 0);
    EXPECT_EQ(fits.result, fits.capacity);
    EXPECT_EQ(fits.result, static_cast<int32_t>(fits.text.size()));
    // The smallest fitting capacity is strictly larger than the bytes the result counts.
    EXPECT_LT(fits.result, needed);
    // Every word once, in order: no piece lost, doubled or out of place.
    size_t at = 0;
    // Each search starts where the previous word was found, so a word that is missing or out of
    // order fails the assertion.
    for (int i = 0; i < c.words; ++i) {
      at = fits.text.find("word" + std::to_string(100000 + i), at);
      ASSERT_NE(at, std::string::npos) << i;
    }
    // Every numbered word contains "word1", so counting those matches catches any doubled piece
    // that the in-order search would skip over.
    int found = 0;
    for (size_t word = fits.text.find("word1"); word != std::string::npos; word = fits.text.find("word1", word + 1)) {
      ++found;
    }
    EXPECT_EQ(found, c.words);

    const auto tooSmall = ConvertWithCapacity(page, needed - 1);
    EXPECT_EQ(tooSmall.result, 0);
    EXPECT_EQ(tooSmall.capacity, 0);
    // The buffer must still hold only the helper's '#' fill, so a call that does not fit writes
    // nothing at all.
    EXPECT_EQ(tooSmall.text, std::string(static_cast<size_t>(needed - 1), '#'));
  }
}

TEST(BufferContract, NegativeCapacityNeverFits) {
  const std::string page = "<p>x</p>";
  char* caller = nullptr;
  char* device = nullptr;
  char* pageText = const_cast<char*>(page.c_str());
  int32_t length = static_cast<int32_t>(page.size());
  char buffer[8] = "intact";
  char* output = buffer;
  // INT32_MIN is checked along with -1, so the extreme negative value is also refused rather than
  // wrapping into a usable size.
  for (int32_t capacity : {-1, INT32_MIN}) {
    int32_t inOut = capacity;
    EXPECT_EQ(WapConvert(&caller, &device, &pageText, &length, &output, &inOut), 0);
    EXPECT_EQ(inOut, 0);
    // The output buffer keeps its old text, and the capacity is set to 0.
    EXPECT_STREQ(buffer, "intact");
  }
}

TEST(BufferContract, NullByReferenceArgumentsTouchNothing) {
  std::string page = "x";
  char* caller = nullptr;
  char* device = nullptr;
  char* pageText = page.data();
  int32_t length = 1;
  char buffer[4096] = "intact";
  char* output = buffer;
  int32_t capacity = sizeof buffer;
  // Each by-reference argument is nulled in turn; each call fails without writing output.
  EXPECT_EQ(WapConvert(nullptr, &device, &pageText, &length, &output, &capacity), 0);
  EXPECT_EQ(WapConvert(&caller, nullptr, &pageText, &length, &output, &capacity), 0);
  EXPECT_EQ(WapConvert(&caller, &device, nullptr, &length, &output, &capacity), 0);
  EXPECT_EQ(WapConvert(&caller, &device, &pageText, nullptr, &output, &capacity), 0);
  EXPECT_EQ(WapConvert(&caller, &device, &pageText, &length, nullptr, &capacity), 0);
  // Unlike the refusal of a negative capacity or a null output buffer, these calls leave the
  // capacity value as it was.
  EXPECT_EQ(capacity, static_cast<int32_t>(sizeof buffer));
  EXPECT_STREQ(buffer, "intact");
  // With the capacity pointer itself null, there is no capacity to zero, so only the buffer is
  // checked.
  EXPECT_EQ(WapConvert(&caller, &device, &pageText, &length, &output, nullptr), 0);
  EXPECT_STREQ(buffer, "intact");
}

TEST(BufferContract, NullOutputBufferNeverFits) {
  std::string page = "x";
  char* caller = nullptr;
  char* device = nullptr;
  char* pageText = page.data();
  int32_t length = 1;
  char* output = nullptr;
  int32_t capacity = 1 << 20;
  EXPECT_EQ(WapConvert(&caller, &device, &pageText, &length, &output, &capacity), 0);
  // Even with a megabyte of claimed room, a null output buffer fails and the capacity is zeroed.
  EXPECT_EQ(capacity, 0);
}

TEST(BufferContract, NullOrEmptyPageConvertsAnEmptyPage) {
  const std::string empty = Convert("").text;
  char* caller = nullptr;
  char* device = nullptr;
  char buffer[4096];
  // A length of 0 or -5 with real text, or a positive length with a null page pointer, each
  // convert as the empty page, so "ignored" is never read.
  for (int32_t length : {0, -5, 7}) {
    char* pageText = length == 7 ? nullptr : const_cast<char*>("ignored");
    char* output = buffer;
    int32_t capacity = sizeof buffer;
    int32_t len = length;
    const int32_t result = WapConvert(&caller, &device, &pageText, &len, &output, &capacity);
    EXPECT_EQ(result, static_cast<int32_t>(empty.size()));
    // Building a std::string from the raw buffer reads up to a NUL, so this also checks that the
    // output is terminated.
    EXPECT_EQ(std::string(buffer), empty);
  }
}

TEST(BufferContract, RepeatedCallsGiveIdenticalOutput) {
  const std::string page = "<html><body><p>One<br>two</p><a href='x'>y</a></body></html>";
  EXPECT_EQ(Convert(page).text, Convert(page).text);
  // A null device name and an unknown one give the same deck.
  EXPECT_EQ(Convert(page, nullptr).text, Convert(page, "no such device/1.0").text);
}

TEST(BufferContract, PageIsOnlyRead) {
  // A page in read-only memory: any write to it ends the test with a fault.
  const std::string page = "<html><body><p>One &amp; two<br>three</p><table><tr><td>x</table></body></html>";
  // The page is copied into fresh anonymous memory and only then made read-only, so a write by the
  // converter faults.
  void* mapped = mmap(nullptr, page.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::memcpy(mapped, page.data(), page.size());
  ASSERT_EQ(mprotect(mapped, page.size(), PROT_READ), 0);
  char* caller = nullptr;
  char* device = nullptr;
  char* pageText = static_cast<char*>(mapped);
  int32_t length = static_cast<int32_t>(page.size());
  std::string buffer(4096, '\0');
  char* output = buffer.data();
  int32_t capacity = static_cast<int32_t>(buffer.size());
  const int32_t written = WapConvert(&caller, &device, &pageText, &length, &output, &capacity);
  // The written bytes must match a conversion of the same page from ordinary memory.
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(written)), Convert(page).text);
  munmap(mapped, page.size());
}

TEST(LastError, TellsWhyTheLastConversionOnThisThreadFailed) {
  EXPECT_GT(Convert("<p>x</p>").result, 0);
  // A successful call clears the message to an empty string.
  EXPECT_STREQ(WapLastError(), "");
  EXPECT_EQ(ConvertWithCapacity("<p>x</p>", 10).result, 0);
  EXPECT_STREQ(WapLastError(), "did not fit");
  std::string fields = "<form>";
  // 400 named inputs plus 400 submit buttons are enough to exceed the conversion budget.
  for (int i = 0; i < 400; ++i) fields += "<input name=f>";
  for (int i = 0; i < 400; ++i) fields += "<input type=submit>";
  EXPECT_EQ(Convert(fields).result, 0);
  EXPECT_STREQ(WapLastError(), "page exceeds the conversion budget");
  EXPECT_EQ(WapConvert(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(WapLastError(), "invalid arguments");
}

// Calls WapConvertWmlc with a buffer of `capacity` bytes filled with '#';
// returns the result, the capacity after the call and the whole buffer.
struct WmlcCall {
  int32_t result = 0;
  int32_t capacity = 0;
  std::string buffer;
};

// The page is copied because the entry point takes a non-const char pointer.
WmlcCall ConvertToWmlc(const std::string& page, int32_t capacity) {
  std::string pageCopy = page;
  char* caller = nullptr;
  char* device = nullptr;
  char* pageText = pageCopy.data();
  int32_t length = static_cast<int32_t>(page.size());
  WmlcCall call;
  // A negative capacity gets an empty buffer, so there is nothing to write into.
  call.buffer.assign(static_cast<size_t>(capacity > 0 ? capacity : 0), '#');
  char* output = call.buffer.data();
  // The capacity is passed by reference and comes back as the written size, or as 0 on failure.
  call.capacity = capacity;
  call.result = WapConvertWmlc(&caller, &device, &pageText, &length, &output, &call.capacity);
  return call;
}

TEST(BufferContract, WmlcFitsExactlyAndIsTheCompiledDeck) {
  for (const std::string page : {"<p>Hello <b>world</b> &amp; <a href='http://x.org/'>more</a></p>", ""}) {
    // The expected bytes are the compiled text deck, so the WMLC entry point must match converting
    // and then compiling.
    const std::string compiled = CompileWmlc(Convert(page).text);
    const int32_t size = static_cast<int32_t>(compiled.size());
    const WmlcCall fits = ConvertToWmlc(page, size);
    EXPECT_EQ(fits.result, size) << page;
    EXPECT_EQ(fits.capacity, size) << page;
    EXPECT_EQ(fits.buffer, compiled) << page;
    const WmlcCall tooSmall = ConvertToWmlc(page, size - 1);
    EXPECT_EQ(tooSmall.result, 0) << page;
    EXPECT_EQ(tooSmall.capacity, 0) << page;
    // As with text output, a buffer one byte short is left entirely unwritten.
    EXPECT_EQ(tooSmall.buffer, std::string(static_cast<size_t>(size - 1), '#')) << page;
  }
  EXPECT_EQ(ConvertToWmlc("x", -1).result, 0);
  char* null = nullptr;
  int32_t length = 0;
  int32_t capacity = 64;
  // One null pointer serves as caller, device, page and output; the zero length makes the page
  // empty, but the null output still fails and zeroes the capacity.
  EXPECT_EQ(WapConvertWmlc(&null, &null, &null, &length, &null, &capacity), 0);
  EXPECT_EQ(capacity, 0);
}

TEST(Version, SameStaticTextEveryCall) {
  const char* first = LibraryVersion();
  EXPECT_STREQ(first, "Quillmark, v0.9.21");
  // The same pointer on every call shows the text is static, not rebuilt each time.
  EXPECT_EQ(LibraryVersion(), first);
}

// Random pages made of markup fragments, including broken ones.
std::string RandomPage(std::mt19937& random, int tokens) {
  // The fragments include unbalanced tags, stray brackets and quotes, device markers and bytes
  // above 0x7F, so the pages are often malformed.
  static const char* const kPieces[] = {
      "<p>",   "</p>",  "<b>",     "</b>",      "<br>",       "<br/>",      "text ",
      " ",     "\r\n",  "<",       ">",         "<a href=x>", "</a>",       "<!-- c -->",
      "<%",    "%>",    "\"",      "'",         "&amp;",      "<table>",    "<td>",
      "<tr>",  "</td>", "<img src=a.gif>", "<!DOCTYPE x>", "<?xml v?>", "\xE9\xFF", "</x>",
      "<input name=q>", "<form>", "</form>", "<select>", "<option>o", "<h1>", "</h1>",
      "<!-- DEXCL -->", "<!-- /DEXCL -->", "<title>", "</title>", "<font size=1>", "<script>",
      "</script>", "<a name=n>", "=", "/", "<p/>", "<  >"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string page;
  for (int i = 0; i < tokens; ++i) page += kPieces[pick(random)];
  return page;
}

TEST(BufferContract, MeasureBoundsTheWrittenLengthOnGeneratedPages) {
  // A fixed seed makes every run test the same pages.
  std::mt19937 random(20261208);
  for (int round = 0; round < 300; ++round) {
    // Page length cycles from 1 to 60 fragments across the 300 rounds.
    const std::string page = RandomPage(random, 1 + round % 60);
    // Some fragment mixes convert to nothing, and those give no capacity to check.
    if (Convert(page).text.empty()) continue;  // nothing to measure
    const int32_t needed = SmallestCapacity(page);
    const auto fits = ConvertWithCapacity(page, needed);
    ASSERT_GT(fits.result, 0) << page;
    EXPECT_LT(fits.result, needed) << page;
    EXPECT_EQ(fits.result, static_cast<int32_t>(fits.text.size())) << page;
    EXPECT_EQ(ConvertWithCapacity(page, needed - 1).result, 0) << page;
  }
}

// Pages of extreme shapes convert on a 256 KiB stack.
TEST(ExtremePages, MillionNestedUnclosedTagsAndSiblings) {
  std::string nested;
  // A million unclosed <b> tags nest a million deep, while the alternating page gives half a
  // million siblings at one level.
  for (int i = 0; i < 1000000; ++i) nested += "<b>";
  nested += "x";
  std::string siblings;
  for (int i = 0; i < 1000000; ++i) siblings += i % 2 ? "y" : "<br/>";
  for (const std::string* page : {&nested, &siblings}) {
    testing::Conversion result;
    // The conversion runs on a 256 KiB stack, so a converter that recurses once per nesting level
    // would overflow; the helper returning false fails the test.
    ASSERT_TRUE(testing::RunWithStack(256 * 1024, [&] { result = Convert(*page); }));
    EXPECT_GT(result.result, 0);
    EXPECT_EQ(result.result, static_cast<int32_t>(result.text.size()));
  }
}

}  // namespace
}  // namespace quillmark
