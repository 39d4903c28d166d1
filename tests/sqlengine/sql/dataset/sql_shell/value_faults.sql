-- Value faults, each with the smallest SQL that showed it: a VarBytes value
-- read back padded to its column, and ORDER BY a memo refused (20042).
-- args: --marks --header
-- exit: 0
create table memory t (id integer, m memo, b varbytes(4));
insert into memory t values (1, 'b', toblob('AQI=', mime64));
insert into memory t values (2, 'a', toblob('AAA=', mime64));
insert into memory t values (3, 'C', toblob('AAEC/w==', mime64));
select id, b from memory t order by id;
select id, m from memory t order by m;
select id, m || 'x' as mx from memory t order by mx desc;
