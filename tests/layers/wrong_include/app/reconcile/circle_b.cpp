#include "app/reconcile/circle_a.h"
