#include "ui/StartUp.h"

#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/SuccessBox.h"

void CreateForms()
{
    Form1 = new TForm1;
    ExDirForm = new TExDirForm(*Form1);
    SuccessBox = new TSuccessBox(*Form1);
    FailBox = new TFailBox(*Form1);
}
