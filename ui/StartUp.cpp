#include "ui/StartUp.h"

#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/SuccessBox.h"

void CreateForms()
{
    Form1 = new TForm1;
    ExDirForm = new TExDirForm(*Form1);
    SuccessBox = new TSuccessBox(*Form1);
    FailBox = new TFailBox(*Form1);
    RescueForm = new TRescueForm(*Form1);
    RescueSummary = new TRescueSummary(*Form1);
}
