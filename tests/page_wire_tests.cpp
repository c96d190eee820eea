// The page's wire format: what the page is sent is the difference from the picture sent before,
// whole and short; what it sends is a key event's few bytes, and nothing else is taken as one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/browser/page_session.hpp"
#include "console/browser/page_wire.hpp"

namespace zorvane::browser {
namespace {

Cells picture_with(std::vector<std::pair<int, Cell>> changes) {
  Cells cells;
  for (const auto& [index, cell] : changes) {
    cells.all()[static_cast<std::size_t>(index)] = cell;
  }
  return cells;
}

// Row 1 and 2 blank, row `row` text in one attribute, with a cell of another in its middle.
Cells one_colour_row(int row, std::uint8_t attribute) {
  Cells cells;
  for (int column = 1; column <= screen_columns; ++column) {
    cells.at(row, column) = Cell{static_cast<std::uint8_t>('a' + column % 26), attribute};
  }
  cells.at(row, 40).attribute = 0x0E;
  return cells;
}

TEST(PageWire, TheDifferenceTurnsTheSentPictureIntoTheNewOneInFewBytes) {
  const Cells blank;
  const std::vector<Cells> pictures = {
      blank,
      picture_with({{0, {'A', 0x1F}}}),
      picture_with({{0, {'A', 0x1F}}, {2, {'B', 0x07}}}),  // a gap of one joins the run
      picture_with({{5, {'C', 0x4E}}, {1999, {'Z', 0x8F}}}),
      picture_with({{79, {'x', 0x70}}, {80, {'y', 0x70}}}),  // across a row's end
      one_colour_row(3, 0x1F),
      one_colour_row(3, 0x4E),
  };
  for (const Cells& sent : pictures) {
    for (const Cells& now : pictures) {
      std::vector<std::uint8_t> bytes;
      append_picture_difference(sent, now, bytes);
      PageView view;
      view.cells = sent;
      ASSERT_TRUE(apply_update(bytes, view));
      EXPECT_EQ(view.cells, now);
      if (sent == now) {
        EXPECT_TRUE(bytes.empty());
      }
    }
  }
  std::vector<std::uint8_t> one_cell;
  append_picture_difference(blank, pictures[1], one_cell);
  EXPECT_EQ(one_cell.size(), 7U) << "a record of five bytes and the cell's two";
  std::vector<std::uint8_t> far_apart;
  append_picture_difference(blank, pictures[3], far_apart);
  EXPECT_EQ(far_apart.size(), 14U) << "two records, not the cells between";
  std::vector<std::uint8_t> one_row;
  append_picture_difference(blank, pictures[5], one_row);
  EXPECT_EQ(one_row.size(), 6U + 39U + 7U + 6U + 40U)
      << "a stretch of one colour, the odd cell, the rest of one colour";
}

TEST(PageWire, TonesBlinkAndTheEndTravelInTheirRecords) {
  std::vector<std::uint8_t> bytes;
  append_tone(Tone{596, 66}, bytes);
  append_blink_phase(BlinkPhase::hidden, bytes);
  append_record(UpdateRecord::withdraw, bytes);
  append_record(UpdateRecord::silence, bytes);
  append_record(UpdateRecord::end, bytes);
  PageView view;
  ASSERT_TRUE(apply_update(bytes, view));
  ASSERT_EQ(view.tones.size(), 1U);
  EXPECT_EQ(view.tones[0].divisor, 596);
  EXPECT_EQ(view.tones[0].periods, 66);
  EXPECT_EQ(view.phase, BlinkPhase::hidden);
  EXPECT_EQ(view.withdrawn, 1);
  EXPECT_EQ(view.silenced, 1);
  EXPECT_TRUE(view.ended);
}

TEST(PageWire, OnlyAKeyEventsFewBytesAreTakenFromThePage) {
  const PageInput key{PageMessage::key_down, BrowserKey{"KeyA", "a", key_flags::shift}};
  const std::vector<std::uint8_t> bytes = encode_page_message(key);
  const std::optional<PageInput> decoded = decode_page_message(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->key.code, "KeyA");
  EXPECT_EQ(decoded->key.key, "a");
  EXPECT_EQ(decoded->key.flags, key_flags::shift);
  EXPECT_TRUE(decode_page_message(std::vector<std::uint8_t>{2}).has_value()) << "Ctrl+Break";

  const std::vector<std::vector<std::uint8_t>> refused = {
      {},
      {0},
      {9},
      {2, 0},               // the break carries nothing
      {1, 0, 4, 'K', 'e'},  // the code runs past the end
      {1, 0, 0, 0, 7},      // bytes after the key
      {1, 0, 33, 'K'},      // a code longer than a key's name
  };
  for (const std::vector<std::uint8_t>& message : refused) {
    EXPECT_FALSE(decode_page_message(message).has_value()) << message.size() << " bytes";
  }
  std::vector<std::uint8_t> too_long = bytes;
  too_long.resize(longest_page_message + 1, 0);
  EXPECT_FALSE(decode_page_message(too_long).has_value());
  PageView view;
  EXPECT_FALSE(apply_update(std::vector<std::uint8_t>{1, 0xFF, 0xFF, 1, 0}, view));
  EXPECT_FALSE(apply_update(std::vector<std::uint8_t>{99}, view));
}

// A page that reads slowly is sent the picture as it stands when it can take one: the
// pictures shown meanwhile are not queued.
TEST(PageSession, APageThatReadsLateGetsTheLatestPictureInOneDifference) {
  int news = 0;
  PageSession session([&news] { ++news; });
  Cells first;
  first.at(1, 1) = Cell{'1', 0x07};
  Cells second = first;
  second.at(1, 2) = Cell{'2', 0x07};
  Cells third = second;
  third.at(25, 80) = Cell{'3', 0x07};
  session.show(first);
  session.show(second);
  session.show(third);
  EXPECT_EQ(news, 1) << "told once until the news is taken";
  PageView view;
  for (Cell& cell : view.cells.all()) {
    cell = Cell{0, 0};  // the page starts black
  }
  ASSERT_TRUE(apply_update(session.take_update(), view));
  EXPECT_EQ(view.cells, third);
  EXPECT_TRUE(session.take_update().empty()) << "nothing new";
  session.show(third);
  EXPECT_TRUE(session.take_update().empty()) << "the same picture again is nothing new";
  EXPECT_EQ(news, 2);
}

// Sixteen key-downs from the page that arrive together, before the program reads: the PC's
// queue takes fifteen and the sixteenth is lost, as in the window and the terminal.
TEST(PageSession, SixteenKeysArrivingTogetherLoseTheSixteenth) {
  PageSession session([] {});
  const std::string typed = "abcdefghijklmnop";
  for (const char letter : typed) {
    session.page_input(PageInput{PageMessage::key_down,
                                 BrowserKey{std::string("Key") + static_cast<char>(letter - 32),
                                            std::string(1, letter), 0}});
  }
  std::string read;
  const SessionEnding ending = session.run([&read](Console& console) {
    read += console.read_key();
    while (true) {
      const Text key = console.poll_key();
      if (key.empty()) {
        break;
      }
      read += key;
    }
    console.terminate();
  });
  EXPECT_EQ(ending, SessionEnding::program_ended);
  EXPECT_EQ(session.failure(), "");
  EXPECT_EQ(read, typed.substr(0, 15));
  PageView view;
  ASSERT_TRUE(apply_update(session.take_update(), view));
  EXPECT_TRUE(view.ended) << "the page is told of the end";
}

// The program throws: its session ends, says why, and the page is told of the end.
TEST(PageSession, AProgramThatThrowsEndsItsSessionAsFailedWithTheReason) {
  PageSession session([] {});
  const SessionEnding ending =
      session.run([](Console&) { throw std::runtime_error("no room for the picture"); });
  EXPECT_EQ(ending, SessionEnding::program_failed);
  EXPECT_EQ(session.failure(), "no room for the picture");
  PageView view;
  ASSERT_TRUE(apply_update(session.take_update(), view));
  EXPECT_TRUE(view.ended);
  PageSession other([] {});
  EXPECT_EQ(other.run([](Console&) { throw 42; }), SessionEnding::program_failed);
  EXPECT_EQ(other.failure(), "an exception of no standard type");
}

// The page goes while the program waits for a key: the program's thread ends at once.
TEST(PageSession, APageThatGoesEndsTheProgramsWait) {
  PageSession session([] {});
  std::thread leaving([&session] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    session.hang_up(SessionEnding::page_left);
  });
  bool returned = false;
  const SessionEnding ending = session.run([&returned](Console& console) {
    console.read_key();
    returned = true;
  });
  leaving.join();
  EXPECT_EQ(ending, SessionEnding::page_left);
  EXPECT_FALSE(returned) << "the read never came back with a key";
}

// The page hangs up at each moment the program's thread is between two looks at its keys, while
// it waits for a key with no deadline and nothing blinking: the program ends all the same.
TEST(PageSession, AHangUpThatLandsBetweenTheWaitsLooksEndsTheProgram) {
  for (const KeyDownInbox::Moment moment :
       {KeyDownInbox::Moment::before_take, KeyDownInbox::Moment::before_sleep}) {
    PageSession* landing = nullptr;
    bool landed = false;
    PageSession session(
        [] {},
        [&](KeyDownInbox::Moment now) {
          if (now == moment && !landed) {
            landed = true;
            std::thread leaving([landing] { landing->hang_up(SessionEnding::page_left); });
            leaving.join();
          }
        });
    landing = &session;
    // The page's own wait for a key, with nothing before it that would look again.
    std::future<SessionEnding> ending = std::async(std::launch::async, [&session] {
      return session.run([&session](Console&) {
        session.next_key_down(Wait{WaitPurpose::key_event, std::nullopt, 0});
      });
    });
    if (ending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the hang-up was lost and the program sleeps on";
      session.page_input(PageInput{PageMessage::key_down, BrowserKey{"KeyA", "a", 0}});
    }
    EXPECT_EQ(ending.get(), SessionEnding::page_left);
    EXPECT_TRUE(landed);
  }
}

}  // namespace
}  // namespace zorvane::browser
