-- ORDER BY, TOP, DISTINCT, HAVING, grouping over no rows, INTO.
-- args: --marks --header --load dbf={dir}dbf.dbf --load TB={dir}tb.dbf
-- exit: 1
select shif, pgroup, ob_pvalue from dbf order by 3 desc, shif;
select top 2, 3 shif s, ob_pvalue from dbf;
select distinct shif from dbf;
select distinct top 1 shif from dbf where ob_pvalue < 9;
select shif, ob_pvalue from dbf having ob_pvalue < 10;
select pgroup, count(*) n from dbf group by pgroup having count(*) > 2;
select pgroup, sum(ob_pvalue) s from dbf where shif = 'none' group by pgroup;
select sum(ob_pvalue) s, count(*) n from dbf where shif = 'none';
select count(*) + sum(ob_pvalue) x from dbf where shif = '102';
select shif, ob_pvalue into memory small from dbf where ob_pvalue < 10 order by ob_pvalue;
select * from small;
select shif into small from dbf;
select * from small
