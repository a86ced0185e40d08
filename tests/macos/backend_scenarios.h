#pragma once

// Scenes and commands that both the simulated desktop's backend and the
// macOS backend on the fake are run through: the two example scenes, and
// variations of them that take the commands down their failure paths.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace caretaker::testing {

struct SceneVariant {
  const char* name;
  const char* base;   // a file in examples/
  const char* patch;  // JSON merge patch applied to it
};

struct CommandCase {
  std::vector<std::string> arguments;  // from the command name on
  std::string standardInput;
};

inline std::string exampleText(const std::string& file) {
  std::ifstream in(std::string(CARETAKER_SOURCE_DIR) + "/examples/" + file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string sceneOf(const SceneVariant& v) {
  nlohmann::json scene = nlohmann::json::parse(exampleText(v.base));
  scene.merge_patch(nlohmann::json::parse(v.patch));
  return scene.dump();
}

inline const std::vector<SceneVariant>& sceneVariants() {
  static const std::vector<SceneVariant> variants = {
      {"text field", "textedit.json", "{}"},
      {"mail with a wrapped body", "desktop.json", "{}"},
      {"focus in the wrapped body", "desktop.json",
       R"({"elements":{"systemWide":{"attributes":{"AXFocusedUIElement":{"element":"bodyScroll"}}},
           "mail":{"attributes":{"AXFocusedUIElement":{"element":"bodyScroll"}}}}})"},
      {"focus in a password field", "desktop.json",
       R"({"frontmost":502,"elements":{"systemWide":{"attributes":{"AXFocusedApplication":{"element":"login"},
           "AXFocusedUIElement":{"element":"password"}}}}})"},
      {"untrusted", "textedit.json", R"({"trusted":false})"},
      {"secure input on", "textedit.json", R"({"secureInput":true})"},
      {"secure input from the third query", "textedit.json", R"({"secureInput":{"sequence":[false,false,true]}})"},
      {"no frontmost application", "textedit.json", R"({"frontmost":null})"},
      {"frontmost application is the helper", "textedit.json",
       R"({"frontmost":4000,"elements":{"systemWide":{"attributes":{"AXFocusedUIElement":null}},
           "textedit":{"attributes":{"AXFocusedUIElement":null}}}})"},
      {"focus only after manual accessibility", "textedit.json",
       R"({"elements":{"systemWide":{"attributes":{"AXFocusedUIElement":null}},
           "textedit":{"settable":["AXManualAccessibility"],"attributes":{
             "AXFocusedUIElement":{"requiresManualAccessibility":501,"value":{"element":"field"}},
             "AXFocusedWindow":null}}}})"},
      {"focus appears on the third attempt", "textedit.json",
       R"({"elements":{"systemWide":{"attributes":{"AXFocusedUIElement":{"after":2,"before":null,"then":{"element":"field"}}}},
           "textedit":{"attributes":{"AXFocusedUIElement":null,"AXFocusedWindow":null}}}})"},
      {"application refuses manual accessibility", "textedit.json",
       R"({"elements":{"systemWide":{"attributes":{"AXFocusedUIElement":null}},
           "textedit":{"attributes":{"AXFocusedUIElement":null,"AXFocusedWindow":null}}}})"},
      {"no window-number accessor", "textedit.json", R"({"windowNumberAccessor":false})"},
      {"window number fails", "textedit.json", R"({"elements":{"window":{"windowNumber":{"error":-25200}}}})"},
      {"range values cannot be created", "textedit.json", R"({"rangeValues":"unavailable"})"},
      {"attributes of every kind", "textedit.json",
       R"({"elements":{"field":{"attributes":{"AXTitle":42.5,"AXSubrole":true,"AXEditable":1,
           "AXDescription":[1,"two",{"element":"window"},[false,{"range":[1,2]}]],
           "AXHelp":{"axValue":{"type":1,"description":"{x=1, y=2}"}},
           "AXIdentifier":{"other":"<thing 0x1>"},
           "AXRoleDescription":{"attributedString":"text field"}}}}})"},
      {"deeply nested title", "textedit.json",
       R"({"elements":{"field":{"attributes":{"AXTitle":[[[[[[[[[[[[[[[[[[[[["deep"]]]]]]]]]]]]]]]]]]]]]}}}})"},
      {"reads that fail", "textedit.json",
       R"({"elements":{"field":{"errors":{"AXTitle":-25205,"AXRoleDescription":-25204},
           "settableErrors":{"AXSelectedText":-25204},"parameterized":{"error":-25205}},
           "window":{"errors":{"AXTitle":-25212}}}})"},
      {"selection of another value type", "textedit.json",
       R"({"elements":{"field":{"attributes":{"AXSelectedTextRange":{"axValue":{"type":2,"description":"{w=1, h=2}"}}}}}})"},
      {"selection that cannot be read out", "textedit.json",
       R"({"elements":{"field":{"attributes":{"AXSelectedTextRange":{"axValue":{"type":4,"extractable":false}}}}}})"},
      {"value that is a number", "textedit.json", R"({"elements":{"field":{"attributes":{"AXValue":7}}}})"},
      {"value with a lone surrogate", "textedit.json",
       R"({"elements":{"field":{"attributes":{"AXTitle":{"utf16":[72,55357]}}}}})"},
      {"a proxy that keeps its state", "textedit.json",
       R"({"elements":{"field":{"text":{"selectedTextWrite":"ignore","valueWrite":"ignore"}}}})"},
      {"a write that shows late", "textedit.json",
       R"({"elements":{"field":{"text":{"selectedTextWrite":{"applyAfterReads":2}}}}})"},
      {"writes rejected", "textedit.json",
       R"({"elements":{"field":{"text":{"selectedTextWrite":{"reject":-25200},"valueWrite":{"reject":-25205},
           "selectionWrite":{"reject":-25200}}}}})"},
      {"selected text not settable", "textedit.json",
       R"({"elements":{"field":{"settable":["AXValue","AXSelectedTextRange"],"parameterized":[],
           "text":{"caretAfterWrite":"stay","selectionWrite":"clamp"}}}})"},
      {"a dead element", "textedit.json", R"({"elements":{"field":{"pid":null}}})"},
      {"application without identity", "textedit.json",
       R"({"applications":[{"pid":501,"element":"textedit"},{"pid":502,"bundleIdentifier":"com.apple.finder","name":"Finder","element":"finder"}]})"},
      {"helper inside an application bundle", "textedit.json",
       R"({"helper":{"pid":4000,"bundleIdentifier":"org.example.Dictation.caretaker","bundlePath":"/Applications/Dictation.app",
           "executablePath":"/Applications/Dictation.app/Contents/Helpers/caretaker"}})"},
      {"pasteboard refuses strings", "textedit.json", R"({"pasteboard":{"refuseStringWrites":true}})"},
      {"pasteboard without types, read back decomposed", "textedit.json",
       R"({"pasteboard":{"reportTypes":false,"readBackForm":"nfd"}})"},
      {"pasteboard taken over by another process", "textedit.json",
       R"({"pasteboard":{"readsAs":{"public.utf8-plain-text":"someone else's"}}})"},
      {"no event sources", "textedit.json", R"({"keyboard":{"eventSources":"unavailable"}})"},
      {"the second key event fails", "textedit.json", R"({"keyboard":{"eventFailures":[2]}})"},
      {"escape held from the second query", "textedit.json",
       R"({"keyboard":{"keysDown":{"53":{"after":1,"before":false,"then":true}}}})"},
      {"focus moves to another application while typing", "textedit.json",
       R"({"elements":{"systemWide":{"attributes":{"AXFocusedApplication":{"sequence":[{"element":"textedit"},{"element":"finder"}]}}}}})"},
      {"no HID service", "textedit.json", R"({"hid":{"service":false}})"},
      {"HID connection refused", "textedit.json", R"({"hid":{"openStatus":-536870201}})"},
      {"HID connection without a handle", "textedit.json", R"({"hid":{"connection":0}})"},
      {"HID read fails", "textedit.json", R"({"hid":{"getStatus":-536870212}})"},
      {"HID write fails", "textedit.json", R"({"hid":{"setStatus":-536870212}})"},
      {"caps lock stuck", "textedit.json", R"({"hid":{"stuck":true,"capsLock":false}})"},
  };
  return variants;
}

inline const std::vector<CommandCase>& commandCases() {
  static const std::vector<CommandCase> commands = {
      {{}, ""},
      {{"permission-status"}, ""},
      {{"secure-input-status"}, ""},
      {{"permission-status", "--payload-stdin"}, R"({"transient":"yes"})"},
      {{"write-pasteboard", R"({"text":"Grüße 😀","transient":true,"sourceBundleIdentifier":"org.example.Dictation"})"},
       ""},
      {{"write-pasteboard", R"({"text":"Cafe\u0301"})"}, ""},
      {{"write-pasteboard"}, ""},
      {{"get-caps-lock-state"}, ""},
      {{"set-caps-lock-state", R"({"capsLockEnabled":true})"}, ""},
      {{"set-caps-lock-state"}, ""},
      {{"trigger-paste-shortcut", R"({"preferPasteAndMatchStyle":true})"}, ""},
      {{"trigger-paste-shortcut",
        R"({"text":"","pasteGuard":{"pid":501,"bundleIdentifier":"com.apple.TextEdit","windowId":12}})"},
       ""},
      {{"trigger-paste-shortcut", R"({"pasteGuard":{"pid":501,"bundleIdentifier":"com.apple.TextEdit","windowId":12}})"},
       ""},
      {{"type-text", R"({"text":"a😀\r\n\tb","expectedTarget":{"pid":501,"windowId":12},"charDelayMs":2})"}, ""},
      {{"type-text", R"({"text":"ab"})"}, ""},
      {{"describe-frontmost-application"}, ""},
      {{"get-focused-element"}, ""},
      {{"describe-focused-element", R"({"focusLookup":"single"})"}, ""},
      {{"get-selection"}, ""},
      {{"set-selection", R"({"range":{"location":1,"length":1}})"}, ""},
      {{"set-selection", R"({"range":{"location":99,"length":0}})"}, ""},
      {{"set-selection"}, ""},
      {{"insert-text", R"({"text":"hello"})"}, ""},
      {{"insert-text", R"({"text":"x","expectedTarget":{"fingerprint":"501|com.apple.TextEdit|AXTextField||||Other"}})"},
       ""},
      {{"replace-selection", R"({"text":"é","range":{"location":0,"length":1}})"}, ""},
      {{"no-such-command"}, ""},
  };
  return commands;
}

}  // namespace caretaker::testing
