-- INSERT, UPDATE and DELETE with their rows affected and their errors; a
-- refused statement changes nothing.
-- args: --marks --load TB={dir}tb.dbf
-- exit: 1
update TB set smetka = SUBSTRING(trim(smetka),1,4);
select smetka from TB;
insert into TB values ('9', 1, 2);
insert into TB (kskt, smetka) values (5, '8');
INSERT INTO TB VALUS (1,2);
insert TB values (1);
insert into TB (smetka nsdt) values (1, 2);
insert into TB values (1,);
insert into TB (smetka, kskt) values (1);
insert into TB select * from TB where smetka = '9';
update TB set;
update TB nsdt = 1;
update TB set nsdt 1;
update TB set nsdt = 1,;
update TB set nothing = 1;
delete from TB order by nsdt;
delete from TB WHRE smetka = '8';
delete from TB where smetka = '9';
delete from TB;
select count(*) from TB
