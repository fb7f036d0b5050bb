#include <gtest/gtest.h>

#include <regex>

#include "bridge/init_scripts.hpp"
#include "bridge/js_value.hpp"
#include "bridge/result_script.hpp"
#include "bridge/script_template.hpp"
#include "support/names.hpp"

namespace ordavin::bridge {
namespace {

TEST(ScriptTemplate, FillsRawTextAndValuesAtEveryOccurrence) {
  // The single backslash in the value becomes two in JSON and four in the JavaScript literal,
  // which C++ source writes as eight.
  auto text = ScriptTemplate("a(__VALUE_x__); b(__RAW_body__); c(__VALUE_x__);")
                  .value("x", "it's a \\ path")
                  .raw("body", "__VALUE_x__ stays")
                  .render();
  ASSERT_TRUE(text.ok()) << text.message();
  // The JSON text goes into a single-quoted literal with every backslash and quote escaped once
  // more; inserted raw text is not scanned again.
  EXPECT_EQ(*text,
            "a(JSON.parse('\"it\\'s a \\\\\\\\ path\"')); b(__VALUE_x__ stays); "
            "c(JSON.parse('\"it\\'s a \\\\\\\\ path\"'));");
}

TEST(ScriptTemplate, ValuesOfEveryJsonKind) {
  // The object's keys come out sorted, "n" before "pattern", because nlohmann::json keeps them in
  // order by default. The expected text depends on that.
  auto text = ScriptTemplate("__VALUE_v__").value("v", {{"pattern", "brownfield"}, {"n", {1, nullptr, true}}}).render();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "JSON.parse('{\"n\":[1,null,true],\"pattern\":\"brownfield\"}')");
}

// The same fill serves the host's HTML pages, where a value inside a script element cannot end it.
TEST(ScriptTemplate, ValuesHoldNoAngleBracket) {
  auto text = ScriptTemplate::html_page("<script>const t = __VALUE_t__;</script>")
                  .value("t", "https://x.example/</script><!--<b>")
                  .render();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "<script>const t = JSON.parse('\"https://x.example/\\u003c/script>\\u003c!--\\u003cb>\"');</script>");
}

TEST(ScriptTemplate, FailuresNameTheProblem) {
  // A placeholder with no value must fail the render; otherwise its raw name would end up in the
  // page's script.
  auto missing = ScriptTemplate("x = __VALUE_key__;").render();
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("__VALUE_key__"), std::string::npos);

  // The opposite mistake fails too: a value that matches no placeholder is an error, so a misspelt
  // name is caught on either side.
  auto unused = ScriptTemplate("x = __RAW_a__;").raw("a", "1").value("typo", 1).render();
  ASSERT_FALSE(unused.ok());
  EXPECT_NE(unused.message().find("typo"), std::string::npos);

  // A value that cannot be serialised (a string that is not UTF-8) fails the fill.
  auto bad = ScriptTemplate("x = __VALUE_v__;").value("v", std::string("\xff\xfe")).render();
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("cannot serialise"), std::string::npos);
}

TEST(JsValue, StringLiteralIsJsonAndRepairsBadUtf8) {
  // The quote, the backslash and the newline are escaped as JSON requires, while the slash in the
  // closing tag stays as it is.
  EXPECT_EQ(json_string_literal("a\"b\\c\n</script>"), "\"a\\\"b\\\\c\\n</script>\"");
  // Here the bad byte is replaced by U+FFFD, whereas a template value with bad UTF-8 fails the
  // render.
  EXPECT_EQ(json_string_literal("x\xffy"), "\"x\xEF\xBF\xBDy\"");
  // The input is already JSON text. Its backslash is doubled so that JSON.parse still receives the
  // two characters of the \n escape and not a real line break.
  EXPECT_EQ(json_parse_expression("{\"a\":\"it's\\n\"}"), "JSON.parse('{\"a\":\"it\\'s\\\\n\"}')");
}

// Every page script, filled, is free of unfilled placeholders of either kind.
void expect_filled(const std::string& text) {
  EXPECT_EQ(text.find("__RAW_"), std::string::npos) << text.substr(0, 200);
  EXPECT_EQ(text.find("__VALUE_"), std::string::npos) << text.substr(0, 200);
  // Matches a third kind of placeholder, letters between two @ signs. It is static so that the
  // pattern is built once and not for every script.
  static const std::regex build_time("@[A-Za-z]+@");
  EXPECT_FALSE(std::regex_search(text, build_time)) << text.substr(0, 200);
}

TEST(InitList, OrderAndPerWebviewValues) {
  auto transport = render_transport_scripts(Platform::Windows, "KEY-abcdefghijklmnop");
  ASSERT_TRUE(transport.ok()) << transport.message();
  std::vector<host::InitScript> groups{{wrap_group_script("/*link*/"), false},
                                       {wrap_group_script(path_group_script(Platform::Windows)->text), false},
                                       {wrap_group_script(event_group_script()->text), false},
                                       {wrap_group_script(window_group_script()->text), false}};
  InitListSettings settings;
  settings.os = Platform::Windows;
  WebviewScriptInput webview{"main", "we'b\"view", true, {{"/*extra one*/", false}, {"/*extra two*/", true}}};
  auto list = build_init_list(settings, *transport, groups, webview);
  ASSERT_TRUE(list.ok()) << list.message();
  ASSERT_EQ(list->size(), 11u);

  // The keyed half of the transport follows the page half, for the transport's own world; the
  // rest runs with the page's scripts.
  auto keyed = list->begin() + 2;
  EXPECT_EQ(keyed->text, transport->keyed);
  EXPECT_EQ(keyed->world, host::InitScript::World::Transport);
  std::vector<host::InitScript> l(list->begin(), keyed);
  l.insert(l.end(), keyed + 1, list->end());
  for (const auto& s : *list) expect_filled(s.text);
  for (const auto& s : l) EXPECT_EQ(s.world, host::InitScript::World::Page);
  EXPECT_NE(l[0].text.find("isOrdavin"), std::string::npos);
  EXPECT_EQ(l[1].text, transport->page);
  EXPECT_NE(l[2].text.find("label: \"main\""), std::string::npos);               // plain JSON literal
  EXPECT_NE(l[2].text.find("label: \"we'b\\\"view\""), std::string::npos);
  EXPECT_NE(l[3].text.find("ipcPattern"), std::string::npos);
  // convertFileSrc's origin form, from the one spelling of custom-scheme origins (useHttpsScheme).
  EXPECT_NE(l[3].text.find("JSON.parse('{\"after\":\".localhost\",\"before\":\"https://\"}')"), std::string::npos);
  EXPECT_EQ(l[3].text.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_EQ(l[4].text, "(function () { /*link*/ })();");
  EXPECT_NE(l[5].text.find("JSON.parse('\"\\\\\\\\\"')"), std::string::npos);  // sep: one backslash
  EXPECT_NE(l[5].text.find("JSON.parse('\";\"')"), std::string::npos);
  EXPECT_NE(l[6].text.find("__ORDAVIN_EVENTS__"), std::string::npos);
  EXPECT_NE(l[7].text.find("data-ordavin-drag-region"), std::string::npos);
  EXPECT_EQ(l[8].text, "/*extra one*/");
  EXPECT_EQ(l[9].text, "/*extra two*/");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(l[i].main_frame_only) << i;

  // Core bundle: freeze first, then pattern, dispatch, core, event dispatch.
  const std::string& core = l[3].text;
  settings.freeze_prototype = true;
  settings.with_global_api = true;
  settings.page_interface_scripts = {"/*api*/"};
  auto frozen = build_init_list(settings, *transport, {}, {"main", "main", false, {}});
  ASSERT_TRUE(frozen.ok());
  ASSERT_EQ(frozen->size(), 6u);
  const std::string& fcore = (*frozen)[4].text;
  const auto freeze = fcore.find("Object.freeze(Object.prototype);");
  ASSERT_NE(freeze, std::string::npos);
  EXPECT_LT(freeze, fcore.find("ipcPattern"));
  EXPECT_LT(core.find("ipcPattern"), core.find("'ipc', {"));
  EXPECT_LT(core.find("'ipc', {"), core.find("transformCallback"));
  EXPECT_LT(core.find("transformCallback"), core.find("__internal_unstable_listeners_function_id__"));
  EXPECT_EQ((*frozen)[5].text, "/*api*/");
  EXPECT_TRUE((*frozen)[5].main_frame_only);
}

TEST(InitList, OnlyTheKeyedHalfOfTheTransportHoldsTheKey) {
  const std::string key = "0123456789abcdefghij";
  auto transport = render_transport_scripts(Platform::Linux, key);
  ASSERT_TRUE(transport.ok());
  // The key appears once, as the value of a local constant at the top of the keyed closure, and
  // nowhere in the page half.
  const std::string& keyed = transport->keyed;
  const auto at = keyed.find(key);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(keyed.find(key, at + 1), std::string::npos);
  EXPECT_NE(keyed.find("const invokeKey = JSON.parse('\"" + key + "\"');"), std::string::npos);
  EXPECT_NE(keyed.find("JSON.parse('{\"plain\":\"ipc://localhost\",\"secure\":\"ipc://localhost\"}')"),
            std::string::npos);
  auto windows = render_transport_scripts(Platform::Windows, key);
  ASSERT_TRUE(windows.ok());
  EXPECT_NE(windows->keyed.find(
                "JSON.parse('{\"plain\":\"http://ipc.localhost\",\"secure\":\"https://ipc.localhost\"}')"),
            std::string::npos);
  EXPECT_EQ(transport->page.find(key), std::string::npos);
  EXPECT_NE(transport->page.find("'postMessage'"), std::string::npos);
  expect_filled(keyed);
  expect_filled(transport->page);
}

TEST(ResultScript, ParseFormAboveTheThresholdForObjectsAndArraysOnly) {
  auto script = [](const std::string& json) { return result_script(7, json).value(); };
  const std::string prefix = "window['__ORDAVIN_BRIDGE__'].runCallback(7, ";

  // 10240 bytes exactly: the JSON text itself.
  std::string at_limit = "[\"" + std::string(10240 - 4, 'a') + "\"]";
  // The brackets and quotes take 4 bytes and the letters 10236, which lands exactly on the limit.
  ASSERT_EQ(at_limit.size(), 10240u);
  EXPECT_EQ(script(at_limit), prefix + at_limit + ")");

  // One byte more: the parse form, with quotes and backslashes escaped.
  std::string above = "[\"it's\\\\" + std::string(10241 - 10, 'b') + "\"]";
  // The text around the filler is 10 bytes: eight before it, counting both backslashes, and two
  // after.
  ASSERT_EQ(above.size(), 10241u);
  std::string expected = above;
  // Index 4 is the single quote, after the bracket, the double quote, "i" and "t". The backslash
  // added here stands alone, so the search for a pair on the next line still finds the original
  // two and turns them into four.
  expected.replace(4, 1, "\\'");
  expected.replace(expected.find("\\\\"), 2, "\\\\\\\\");
  EXPECT_EQ(script(above), prefix + "JSON.parse('" + expected + "'))");

  // Large strings and numbers stay as they are.
  std::string big_string = "\"" + std::string(20000, 'c') + "\"";
  // At 20002 bytes this is well over the limit, but a string is not an object or array, so the
  // parse form is not used.
  EXPECT_EQ(script(big_string), prefix + big_string + ")");
  EXPECT_EQ(script("null"), prefix + "null)");

  // C3 starts a two-byte UTF-8 sequence and 28 cannot continue it, so no script is made.
  EXPECT_FALSE(result_script(1, "\"\xc3\x28\"").ok());
}

}  // namespace
}  // namespace ordavin::bridge
