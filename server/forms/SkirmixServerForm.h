#pragma once

// The main window's form: Ui::SkirmixServerClass with setupUi and
// retranslateUi, compiled by uic from SkirmixServer.ui (which is generated
// from form.tsv by generate_form.py). Include this header rather than the
// uic output directly, so that automatic uic of other targets leaves it alone.
#include "ui_SkirmixServer.h"
