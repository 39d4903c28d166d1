-- ALTER TABLE and RENAME keep the rows; their codes.
-- args: --marks
-- exit: 1
create table t (a integer, b varchar(10) not null default 'x');
insert into t values (1, 'p');
insert into t values (2, 'q');
alter table t add (c integer default 0);
alter table t add column (d integer);
alter table t add e integer;
alter table t add (A integer);
select * from t;
alter table t drop d, c;
alter table t drop column (nothing);
alter table t alter column (b varchar(50));
insert into t (a) values (3);
alter table t modify (b varchar(20) not null);
alter table t modify (b not null);
alter table t modify column (b integer);
alter table t rename a to aa;
alter table t rename column aa to a;
alter table t rename to u;
rename table u to v;
rename v to t;
select * from t;
alter table t add primary key pk (a);
insert into t values (1, 'dup');
alter table t drop constraint c1 foo;
alter table t add (f integer primary key);
alter table t add (g integer) x;
alter table nothing add (g integer);
alter table t fly;
select * from t;
-- NULL and DEFAULT NULL drop what an altered column no longer wants;
-- NOT NULL over a null is refused and changes nothing
create table n (a integer, b varchar(10) not null default 'x');
insert into n (a) values (1);
alter table n modify (b varchar(10) null);
insert into n values (2, null);
alter table n modify (b varchar(10) default null);
insert into n (a) values (3);
alter table n modify (b varchar(10) not null default 'y');
select * from n;
delete from n where b is null;
alter table n modify (b varchar(10) not null default 'y');
insert into n (a) values (4);
insert into n values (5, null);
select * from n;
-- auto-increment counters continue where they were, also downwards
create table c (id autoinc(increment -2, initialvalue 10), x integer);
insert into c (x) values (1);
insert into c (x) values (2);
insert into c (x) values (3);
delete from c where x = 3;
alter table c add (y integer);
insert into c (x) values (4);
select * from c
