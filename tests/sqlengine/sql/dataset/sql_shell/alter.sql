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
select * from t
