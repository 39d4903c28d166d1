-- Values stay inside their types. Dates: arithmetic past 31.12.9999 or
-- before 01.01.0001 is the range error and stores nothing (the rows stay
-- readable as they were); a negated date is the Integer of its day number,
-- and a date less a date is the Integer number of days between them,
-- negative when the later one is subtracted. Zeros: -0 and 0 are one key everywhere keys
-- meet. AVG of integers: exact, truncated, an integer also through a FROM
-- sub-query. Date parts: signed integers.
-- args: --marks
-- exit: 1
create table memory t (k integer, d date, ts timestamp, tm time);
insert into memory t values (1, '31.12.9999', '31.12.9999 23:59:59', '10:30:00');
insert into memory t values (2, '01.01.0001', '01.01.0001 00:00:00', '00:00:01');
update memory t set d = d + 1 where k = 1;
update memory t set d = d - 1;
update memory t set ts = ts + 1 where k = 1;
insert into memory t select k + 10, d + 1, ts, tm from memory t;
select k, d, year(d), ts from memory t order by k;
select d - 2147483647 from memory t where k = 1;
select d + 2147483647 from memory t where k = 2;
select d + 2147483647 from memory t where k = 1;
select k, d - 1, ts - 1, d + tm from memory t where k = 1;
select k, d + 1, ts + 1, d + tm from memory t where k = 2;
select -d from memory t where k = 2;
create table memory p (a date, b date);
insert into memory p values ('15.03.2020', '01.03.2020');
select a - b from memory p;
select b - a from memory p;
create table memory z (x float, n integer);
insert into memory z values (0.0, 0);
insert into memory z values (-0.25, 0);
insert into memory z values (-0.5, 2);
select distinct round(x, 0) from memory z;
select r, count(*) from (select round(x, 0) as r from memory z) g group by r;
select p, count(*) from (select x * n as p from memory z) g group by p;
select round(x, 0) from memory z union select 0.0 from memory z;
select round(x, 0) as r from memory z except select 0.0 as r from memory z;
select round(x, 0) as r from memory z intersect select 0.0 as r from memory z;
select x * n as p from memory z except select 0.0 as p from memory z;
create table memory w (y float);
insert into memory w values (0.0);
select g.r, w.y from (select round(x, 0) as r from memory z) g join memory w on g.r = w.y;
select g.p, w.y from memory w join (select x * n as p from memory z) g on g.p = w.y;
select y from memory w where y in (select x * n from memory z where x < 0 and n = 0);
select round(x, 0), truncate(x, 0), round(x, 1) from memory z where n = 0;
create table memory l (v largeint, k integer);
insert into memory l values (9223372036854775807, 1);
insert into memory l values (9223372036854775807, 2);
insert into memory l values (9223372036854775807, 2);
select avg(v) from memory l;
select avg(v) from memory l where k = 2;
update memory l set v = 4611686018427387905 where k = 1;
update memory l set v = 4611686018427387904 where k = 2;
select avg(v) from memory l;
update memory l set v = -9223372036854775807;
select avg(v), avg(k), avg(k) / 2 from memory l;
select s.c1, s.c1 / 2 from (select avg(k) as c1 from memory l) s;
select (year(d)) * (year(d)), (month(d)) - 12 from memory t order by k;
select month(d) from memory t union all select -1 from memory t where k = 1;
select -1 from memory t where k = 1 union all select day(d) from memory t;
