#pragma once

#include <string_view>

namespace caretaker::platform::linux_desktop {

// How a toolkit counts positions in a text.
enum class TextUnit { codePoints, utf16Units, utf8Bytes };

// Whether something is there, as measured on a toolkit; unknown where it was
// not measured (then it is asked).
enum class Presence { unknown, present, absent };

// How one toolkit exposes a text field over AT-SPI, as measured on it.
struct ToolkitTextRules {
  // Whether the toolkit was measured. For any other toolkit the offsets are
  // code points when the text has no character outside the Basic
  // Multilingual Plane (then every unit agrees), and otherwise whatever unit
  // CharacterCount turns out to count.
  bool measured = false;
  TextUnit offsets = TextUnit::codePoints;       // every offset of Text/EditableText
  TextUnit insertLength = TextUnit::codePoints;  // the length argument of InsertText
  // The exposed text carries U+FEFF after every character outside the Basic
  // Multilingual Plane, so that exposed characters line up with UTF-16 units.
  bool astralFillers = false;
  // GetSelection answers wrong offsets once the text holds a character
  // outside the Basic Multilingual Plane (the caret stays right).
  bool selectionWrongWithAstral = false;
  // A caret or selection write shows in the accessible only a moment after
  // the call returns (the field lives in another process).
  bool selectionAppliesLater = false;
  // EditableText calls answer success and change nothing: the field's text
  // cannot be written over AT-SPI.
  bool editsIgnored = false;
  // Right after the toolkit starts, the first answer about some kinds of
  // facts is empty (no object attributes, a character count of 0) while it
  // fetches them; a moment later they are there.
  bool firstAnswersEmpty = false;
  // Whether it answers Properties.GetAll on an accessible. Qt does not
  // answer it at all: the call would wait out its whole timeout.
  bool answersGetAll = false;
  // Whether the application's root has the Collection interface, which finds
  // the focused accessible in one call (without it the tree is walked).
  Presence rootCollection = Presence::unknown;
  // GetText(0, -1) answers "" for some of its texts, while an end past the
  // text's end is taken as the end: the whole text is asked for with the
  // largest end instead.
  bool wholeTextByLargestEnd = false;
  // Its accessibles have no HelpText property (asking answers an error).
  bool noHelpText = false;
  // Its accessibles carry no identifier: no AccessibleId (an error, or
  // always ""), and no "id" among their object attributes.
  bool noIdentifier = false;
};

// The rules of a toolkit by its Application ToolkitName and Version.
ToolkitTextRules textRulesFor(std::string_view toolkitName, std::string_view version);

// Whether the rules of the toolkit with this name depend on its version (or
// only on its name, so that the version need not be asked).
bool textRulesDependOnVersion(std::string_view toolkitName);

}  // namespace caretaker::platform::linux_desktop
