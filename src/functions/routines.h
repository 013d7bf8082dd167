// The math routines behind the function table. Each checks its argument,
// computes in the extended format and rounds to double once, on return.
#pragma once

// Returns when |x| >= 1; otherwise error 18.
void reciprocal_domain_check(double x);

double fn_abs(double x);
double fn_acos(double x);
double fn_acot(double x);
double fn_acsc(double x);
double fn_asec(double x);
double fn_asin(double x);
double fn_atan(double x);
double fn_cos(double x);
double fn_cot(double x);
double fn_deg(double x);
double fn_exp(double x);
double fn_fact(double x);
double fn_ln(double x);
double fn_log(double x);
double fn_pi(double x);
double fn_rad(double x);
double fn_sec(double x);
double fn_sin(double x);
double fn_tan(double x);
double fn_sinh(double x);
double fn_cosh(double x);
double fn_tanh(double x);
double fn_sech(double x);
double fn_csch(double x);
