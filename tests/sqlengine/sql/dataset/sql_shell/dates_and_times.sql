-- Dates, times and time stamps stay inside their types. A number stored
-- into a DATE, TIMESTAMP or TIME (INSERT, INSERT ... SELECT, UPDATE, CAST)
-- is a day of the calendar or a moment of one day, or the statement fails
-- with the range error and stores nothing. TIME arithmetic stays within one
-- day; a time stamp plus a time is a time stamp. A difference of two dates
-- is a number of days (Integer), of two time stamps a number of days with
-- the time as fraction (Double), of two times a number of milliseconds;
-- an error names the operator written. A function call is an operand in
-- every clause; ISNULL can open a predicate; NOT NOT negates twice. TODATE
-- reads a date of the calendar and the whole text, or fails with a code;
-- TOSTRING and the date parts read a number only as a day of the calendar.
-- args: --marks
-- exit: 1
create table memory t (k integer, d date, ts timestamp, tm time);
insert into memory t values (1, '29.02.2024', '29.02.2024 23:59:59', '23:59:58');
insert into memory t values (2, '01.01.0001', '01.01.0001 00:00:00', '00:00:00');
insert into memory t values (3, '31.12.9999', '31.12.9999 23:59:59', '12:00:00');
insert into memory t (k, d) values (10, 0);
insert into memory t (k, d) values (11, 3652060);
insert into memory t (k, ts) values (12, 3652060);
insert into memory t (k, ts) values (13, -5);
insert into memory t (k, tm) values (14, 86400000);
insert into memory t (k, tm) values (15, -1);
insert into memory t (k, d, ts, tm) values (16, 3652059, 1, 86399999);
insert into memory t (k, d, ts) values (17, 1, 739000.5);
insert into memory t (k, d) select k + 100, k - 2 from memory t where k < 10;
update memory t set d = 0 where k = 1;
update memory t set ts = 5000000 where k = 1;
update memory t set tm = tm * 100000 where k = 1;
select k, d, ts, tm from memory t order by k;
delete from memory t where k > 10;
select cast(3652059 as date), cast(1 as timestamp), cast(86399999 as time), cast(2.5 as date) from memory t where k = 1;
select cast(0 as date) from memory t where k = 1;
select cast(10000000 as timestamp) from memory t where k = 1;
select cast(k - 1 as date) from memory t order by k;
select cast(-1 as time) from memory t where k = 1;
select k, ts + tm, tm + ts, d + tm from memory t where k < 3 order by k;
select tm + tm from memory t where k = 1;
select tm + 2, tm - 2 from memory t where k = 1;
select tm - 2 from memory t where k = 2;
select tm * 2 from memory t where k = 3;
select tm / 2, tm * 1, tm / 3 from memory t where k = 3;
select ts + tm from memory t where k = 3;
select d - 1 from memory t where k = 2;
select d + 1 from memory t where k = 3;
select d - tm from memory t where k = 1;
select ts - tm, d - tm from memory t where k = 1;
select d - tm from memory t where k = 3;
select d - tm, d - (tm + 1) from memory t where k = 2;
select k, d - d, ts - ts, tm - tm, d - d + 1 from memory t order by k;
create table memory p (a date, b date, x timestamp, y timestamp, u time, v time);
insert into memory p values ('15.03.2020', '01.03.2020', '02.03.2024 12:00:00', '29.02.2024', '10:30:00', '12:00:00');
select a - b, b - a, x - y, y - x, a - y, y - a, u - v, v - u from memory p;
select t1.d - t2.d, t2.ts - t1.ts from memory t t1, memory t t2 where t1.k = 3 and t2.k = 2;
select k from memory t where d - d = 0 and ts - ts = 0 order by k;
select z, count(*) from (select d - d as z from memory t) g group by z;
select k, month(d) - 12, year(d) - 2000, k + year(d), hour(ts) + 1, extract(day from d) * 2, -day(d) from memory t order by k;
select k from memory t where year(d) - 2000 = 24 or month(d) * 2 = 24;
select y, count(*) from (select year(d) - 2000 as y, d from memory t) g group by y having max(d) - min(d) = 0 order by y;
select current_date + 1 - current_date, current_timestamp - current_timestamp from memory t where k = 1;
update memory t set k = k + year(d) - year(d) + 10 where hour(ts) + 1 = 24;
select k from memory t order by k;
update memory t set k = k - 10 where k > 10;
select k from memory t where isnull(k, 0) = 1 or isnull(k, 0) in (2) or isnull(k, 0) between 3 and 3 order by k;
select k from memory t where isnull(k, 0) + 1 = 2;
select k from memory t where not not k = 1;
select k from memory t where not not not k = 1 order by k;
select todate('00.12.2024', 'dd.mm.yyyy') from memory t where k = 1;
select todate('31.00.2024', 'dd.mm.yyyy') from memory t where k = 1;
select todate('31.12.20245', 'dd.mm.yyyy') from memory t where k = 1;
select todate('29.02.2023', 'dd.mm.yyyy') from memory t where k = 1;
select todate('3x.12.2024', 'dd.mm.yyyy') from memory t where k = 1;
select todate('12.2024', 'mm.yyyy') from memory t where k = 1;
select todate('25:00', 'hh24:nn') from memory t where k = 1;
select todate('29.02.2024', 'dd.mm.yyyy'), todate('31.12.9999', 'dd.mm.yyyy'), todate('01.01.0001 ', 'dd.mm.yyyy'), todate('10:30', 'hh24:nn') from memory t where k = 1;
create table memory w (a varchar(5000), b varchar(5000));
insert into memory w values ('x', 'y');
select a || b || a, b || a from memory w;
select tostring(739000.5, 'dd.mm.yyyy hh24:nn'), year(739000), dayname(3652059) from memory t where k = 1;
select tostring(5000000, 'dd.mm.yyyy') from memory t where k = 1;
select year(0) from memory t where k = 1;
