// The UI text table file.
#include "tests/fuzz/FuzzTarget.h"

#include "common/core/uiTextTable.h"

TESSARIN_FUZZ_TARGET(uitext) {
    const std::string path = fuzzsupport::writeInput("data/uidata_EN.dtt", data, size);
    uiTextTable table;
    loadTextTableFile(path, table);
}
