-- CREATE and DROP TABLE, the index statements and the transaction
-- statements, with their codes.
-- args: --marks
-- exit: 1
create table t (a integer, b varchar(20) not null default 'x', c autoinc(increment 5, initialvalue 100));
insert into t (a) values (1);
select * from t;
create table t (a integer);
create table u (a integer, b varchar(10) unique, n integer minvalue -5 maxvalue 10, primary key pk_u (a));
insert into u values (1, 'a', 3);
insert into u values (1, 'b', 3);
insert into u values (3, 'c', 11);
select * from u;
create table v (a autoinc(largeint, cycled, maxvalue 10), b integer, primary key pk1 (a, b desc));
create table w (a autoincword(integer));
create table w (a autoinc(date));
create table w (a varchar);
create table w (a char(x));
create table w (a integer default 1 default 2);
create table w (a integer not 5);
create table w (a integer not default);
create table w (a integer unique
;
create table w (a integer foo);
create table w (a integer ();
create table w (a integer) x;
create table w2 (a integer, foreign key fk_w2 (a) references nothing);
drop table nothing;
drop table u x;
drop table u;
select * from u;
create unique index ix on t (a desc, b nocase);
create index if not exists ix on t (a);
create index ix on t (a);
create index ix2 on nothing (a);
create index ix3 on t (a foo);
drop index t.ix;
drop index if exists t.nope;
drop index ix;
drop index t ix;
drop index t.nope;
start transaction;
start work;
commit;
commit noflush;
commit x;
rollback
