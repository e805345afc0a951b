// The four catalogues: the first byte picks the file (devices, shells, barrels, weapons) the rest
// replaces; the other files stay the generated ones, so records refer to real ids.
#include "tests/fuzz/FuzzTarget.h"

#include <filesystem>

#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"

namespace {

// The order matters: the first input byte modulo 4 indexes this list, so a first byte of 6
// replaces "barrels.dat", and index 0 takes the devices branch.
const char* const kFiles[] = {"devices.dat", "shells.dat", "barrels.dat", "weapons.dat"};

// Holds the folder the inputs are written to, plus each file's generated bytes; a file missing
// from the data folder stays empty.
struct Originals {
    std::string folder, bytes[4];
};

const Originals& originals() {
    // A static local, so the generated files are read only on the first call.
    static const Originals o = [] {
        Originals r;
        r.folder = fuzzsupport::mainFolder() + "catalogues/";
        std::filesystem::create_directories(r.folder);
        for (int i = 0; i < 4; ++i) {
            const std::string path = fuzzsupport::mainFolder() + "data/" + kFiles[i];
            if (std::filesystem::exists(path)) r.bytes[i] = fuzzsupport::readFile(path);
        }
        return r;
    }();
    return o;
}

} // namespace

TESSARIN_FUZZ_TARGET(catalogue) {
    // An empty input has no byte to pick a file with.
    if (size == 0) return;
    const Originals& o = originals();
    const int which = data[0] % 4;
    // The other three files are rewritten on every run, which undoes any file an earlier input
    // replaced.
    for (int i = 0; i < 4; ++i)
        if (i != which) fuzzsupport::writeFile(o.folder + kFiles[i], o.bytes[i]);
    const std::string path =
        fuzzsupport::writeInput(std::string("catalogues/") + kFiles[which], data + 1, size - 1);
    if (which == 0) {
        libDevice devices;
        devices.LoadDevices(path);
        for (std::uint32_t id : {0u, 1u, 5u, 100u})
            devices.getDevice(id);
    } else {
        libWeapons weapons;
        // Loads from the whole folder, so the replaced file is read together with the three
        // restored ones.
        weapons.LoadData(o.folder);
        for (std::uint32_t id : {0u, 1u, 12u, 305u}) {
            weapons.getShell(id);
            weapons.getBarrel(id);
            weapons.getWeapon(id);
        }
    }
}
