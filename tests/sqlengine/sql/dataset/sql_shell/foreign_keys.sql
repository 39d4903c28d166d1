-- FOREIGN KEY clauses of CREATE TABLE and ALTER TABLE ADD FOREIGN KEY:
-- the keys guard and act, and the clause's codes.
-- args: --marks
-- exit: 1
create table p (id integer, name varchar(10), primary key pk_p (id));
insert into p values (1, 'one');
insert into p values (2, 'two');
create table c (id integer, pid integer, foreign key fk_c (pid) references p on update set null on delete cascade);
insert into c values (10, 1);
insert into c values (20, 2);
insert into c values (30, 3);
update p set id = 5 where id = 2;
delete from p where id = 1;
select * from c;
create table d (id integer, pid integer);
insert into d values (1, 5);
alter table d add foreign key fk_d (pid) references p match full on delete no action;
insert into d values (2, 7);
select * from d;
drop table p;
alter table d add foreign key fk_d2 (pid) references nothing;
create table w (a integer, foreign (a) references p);
create table w (a integer, foreign key fk x);
create table w (a integer, foreign key fk (1) references p);
create table w (a integer, foreign key fk (a b) references p);
create table w (a integer, foreign key fk (a) refers p);
create table w (a integer, foreign key fk (a) references 'p');
create table w (a integer, foreign key fk (a) references p match most);
create table w (a integer, foreign key fk (a) references p on insert cascade);
create table w (a integer, foreign key fk (a) references p on delete cascade on delete cascade);
create table w (a integer, foreign key fk (a) references p on update restrict);
create table w (a integer, foreign key fk (a) references p on update set nothing);
create table w (a integer, foreign key fk (a) references p on update no way);
alter table d add (e integer, foreign key fk_e (e) references p);
