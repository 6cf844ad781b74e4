// The "window-place" file: what the strict reader accepts and refuses, and the compact form it is written in.
#include "messenger/place.h"

#include <gtest/gtest.h>

namespace ambrel::messenger {
namespace {

TEST(ParsePlace, AcceptsTheObjectInAnyOrderWithExtraKeysAndTheArray) {
    // The rows that differ only in key order, white space, unknown keys or the array form must all
    // read as this one place.
    const Place place{480, 180, 960, 680, false};
    // An unknown key may even appear twice, whereas a repeated known key is refused in the next
    // test. The limits themselves are accepted: both ends of the 32-bit range for the position, 1
    // and 32767 for the sides. The lowest position is written as -2147483647 - 1 because
    // 2147483648 does not fit an int before the minus applies.
    const struct {
        const char* text;
        Place place;
    } cases[] = {
        {R"({"x":480,"y":180,"width":960,"height":680,"maximized":false})", place},
        {" \t\r\n{ \"maximized\" : false, \"height\":680, \"width\":960, \"y\":180, \"x\":480 }\n", place},
        {R"({"x":480,"y":180,"width":960,"height":680,"maximized":false,"note":[1,{"x":2}]})", place},
        {R"({"x":480,"y":180,"note":1,"note":2,"width":960,"height":680,"maximized":false})", place},
        {"[480,180,960,680,false]", place},
        {R"({"x":-2147483648,"y":2147483647,"width":1,"height":32767,"maximized":true})",
         {-2147483647 - 1, 2147483647, 1, 32767, true}},
        {R"({"x":-1440,"y":-9,"width":360,"height":480,"maximized":true})", {-1440, -9, 360, 480, true}},
    };
    // A refused text gives an empty optional, which equals no Place, so a refusal fails here
    // without a separate check.
    for (const auto& c : cases) EXPECT_EQ(parse_place(c.text), c.place) << c.text;
}

TEST(ParsePlace, RefusesEverythingElse) {
    // Most rows change one thing in a text that would otherwise be accepted, so that each shows
    // one rule. The numbers sit just past the limits: 2147483648 is one above the highest
    // position, 32768 one above the largest side, and 0 one below the smallest. 4294967295 fits an
    // unsigned 32-bit width but is still refused, and the twenty-digit width does not even fit 64
    // bits.
    const char* const cases[] = {
        "",
        "null",
        "{}",
        R"({"x":480,"y":180,"width":960,"height":680})",                    // no "maximized"
        R"({"x":480,"y":180,"width":-1,"height":680,"maximized":false})",   // negative width
        R"({"x":1.5,"y":180,"width":960,"height":680,"maximized":false})",  // a fraction
        R"({"x":480.0,"y":180,"width":960,"height":680,"maximized":false})",
        R"({"x":4e2,"y":180,"width":960,"height":680,"maximized":false})",          // an exponent
        R"({"x":480,"x":480,"y":180,"width":960,"height":680,"maximized":false})",  // a key twice
        R"({"x":480,"y":180,"width":960,"height":680,"maximized":false} x)",        // text after it
        R"({"x":480,"y":180,"width":960,"height":680,"maximized":false}{})",
        R"({"x":480,"y":180,"width":960,"height":680,"maximized":0})",  // not a boolean
        R"({"x":"480","y":180,"width":960,"height":680,"maximized":false})",
        R"({"x":2147483648,"y":180,"width":960,"height":680,"maximized":false})",  // beyond 32 bits
        R"({"x":480,"y":-2147483649,"width":960,"height":680,"maximized":false})",
        R"({"x":480,"y":180,"width":99999999999999999999,"height":680,"maximized":false})",
        R"({"x":480,"y":180,"width":4294967295,"height":680,"maximized":false})",  // no such window
        R"({"x":480,"y":180,"width":960,"height":32768,"maximized":false})",
        R"({"x":480,"y":180,"width":0,"height":680,"maximized":false})",
        "[480,180,960,680]",
        "[480,180,960,680,false,1]",
        "[false,480,180,960,680]",
        "{\"x\":480,\"y\":180,\"width\":960,\"height\":680,\"maximized\":false,\"n\":\"\xff\"}",  // not UTF-8
        "\xef\xbb\xbf[480,180,960,680,false]",                                                    // a byte-order mark
        R"({"x":480,"y":180,"width":960,"height":680,"maximized":false)",                         // cut short
    };
    // A refusal is all or nothing: the caller gets no partly filled place, even if four of the
    // five values were good.
    for (const char* text : cases) EXPECT_EQ(parse_place(text), std::nullopt) << text;
}

TEST(FormatPlace, WritesTheCompactObjectThatReadsBack) {
    // The second place has negative coordinates, as on a monitor left of the primary, and the
    // other value of the flag.
    const Place places[] = {{480, 180, 960, 680, false}, {-1920, -21, 1152, 720, true}};
    // The text is compared as a whole, which pins the key order and the lack of spaces as well as
    // the values.
    EXPECT_EQ(format_place(places[0]), R"({"x":480,"y":180,"width":960,"height":680,"maximized":false})");
    EXPECT_EQ(format_place(places[1]), R"({"x":-1920,"y":-21,"width":1152,"height":720,"maximized":true})");
    // Ties the writer to the reader: a change to the written form that the strict reader refuses
    // fails here.
    for (const auto& place : places) EXPECT_EQ(parse_place(format_place(place)), place);
}

}  // namespace
}  // namespace ambrel::messenger
