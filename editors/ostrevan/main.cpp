// The unit viewer program: started in the game's main folder.
#include "editors/ostrevan/COstrevanDlg.h"

int main() {
    COstrevanDlg dialog;
    if (!dialog.OnInitDialog()) return dialog.exitCode ? dialog.exitCode : 1;
    return dialog.DoModal();
}
