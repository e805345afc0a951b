// The model viewer program: started in the game's main folder; an optional model file to open.
#include "editors/marvoline/CMarvolineDlg.h"
#include "editors/marvoline/marvolineDraw.h"

int main(int argc, char** argv) {
    CMarvolineDlg dialog;
    dialog.drawModel = marvolineDrawModel;
    if (!dialog.OnInitDialog()) return 1;
    if (argc > 1 && argv[1][0]) dialog.onModelFileChosen(argv[1]);
    return dialog.DoModal();
}
