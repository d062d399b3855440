#include "ui/StartUp.h"

#include "ui/AboutBox.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/SuccessBox.h"

void CreateForms(AppState& app)
{
    app.mainWindow = new TForm1(app);
    app.batchWindow = new TExDirForm(*app.mainWindow, app);
    app.resultDialog = new TSuccessBox(*app.mainWindow);
    app.failureDialog = new TFailBox(*app.mainWindow);
    app.rescueWindow = new TRescueForm(*app.mainWindow, app);
    app.rescueSummary = new TRescueSummary(*app.mainWindow, app);
    app.aboutBox = new TAboutBox(*app.mainWindow);
}
