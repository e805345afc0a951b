// The UI text table: every text the game shows, by numeric id, in the current language.
#pragma once
#include <cstdint>
#include <map>
#include <string>

using uiTextTable = std::map<std::int32_t, std::string>;

// The one table of the program, read through getUIText.
extern uiTextTable textTable;

// Empties the table and reads "uidata_<code>.dtt" of the data folder for the current language.
void loadTextTable();
// Reads a table file into a table (empty first); false when the file is missing or its version line
// is wrong. Every problem is logged with the file's path.
bool loadTextTableFile(const std::string& path, uiTextTable& table);

// The text of an id, empty when there is none. Returned by value: a language switch reloads the
// table, and a text kept by a caller must not change under it.
std::string getUIText(const std::int32_t& id);
// "RU" for 0, "EN" for 1, "UN" for anything else.
const char* getLanguageCode(int language);

