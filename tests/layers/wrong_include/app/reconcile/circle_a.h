// A row part that reaches the rest part, which reaches back: a circle
// outside the DBF reader, which the check refuses anywhere in the tree.
#pragma once
#include "app/reconcile/circle_b.h"
