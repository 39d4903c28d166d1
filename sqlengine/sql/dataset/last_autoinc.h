// Makes table components answer LASTAUTOINC(table, column) for the
// expression layer (expression/expr_node_system.h). Every data set
// registers it when it is made, so an expression that names the function
// always finds it; registering again changes nothing.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TESSEL_LAST_AUTOINC_H
#define MIROL_SQLENGINE_SQL_DATASET_TESSEL_LAST_AUTOINC_H

void RegisterTesselLastAutoinc();

#endif  // MIROL_SQLENGINE_SQL_DATASET_TESSEL_LAST_AUTOINC_H
